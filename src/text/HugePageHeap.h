#pragma once

// A long list is a great many small objects, and with 4 KiB pages the kernel
// handing them out one fault at a time took a third of a run over 100,000
// entries. HugePageHeap::Reserve grows the heap by a large reserve (address
// space only: a page costs memory once it is touched) and marks that reserve
// for transparent huge pages, so it is handed out 2 MiB at a time. Where the
// system does not take the advice nothing changes but the speed.
//
// Called first thing in main, before anything allocates much: the tools and
// the desktop program alike.
namespace HugePageHeap {
void Reserve();
} // namespace HugePageHeap
