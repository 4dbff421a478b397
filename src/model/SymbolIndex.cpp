#include "model/SymbolIndex.h"

#include <QHashFunctions>
#include <QHashSeed>
#include <QString>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <utility>

namespace {
// Symbols are a few characters: a plain loop beats a call to memcmp.
bool SameUnits(const QChar* a, const QChar* b, qsizetype n) {
    for (qsizetype i = 0; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// Slots for that many texts with at most 60 % of them in use: a lookup of a
// text that is not there (every new symbol at a load) ends within a line or two.
size_t CapacityFor(size_t texts) {
    return std::max<size_t>(16, texts + texts * 2 / 3 + 1);
}

// The service symbol put together on the stack (a symbol too long for it is
// rare, and goes to the heap).
class Joined {
public:
    explicit Joined(const QuoteEntry::ServiceSpelling& spelling) {
        if (spelling.size() <= qsizetype(std::size(units))) {
            std::copy_n(spelling.head.data(), spelling.head.size(), units);
            std::copy_n(spelling.code.data(), spelling.code.size(), units + spelling.head.size());
            text = QStringView(units, spelling.size());
        } else {
            longer = spelling.head.toString().append(spelling.code);
            text = longer;
        }
    }
    Joined(const Joined&) = delete; // the view points into this object
    QStringView text;

private:
    QChar units[48];
    QString longer;
};
} // namespace

quint32 SymbolIndex::HashOf(QStringView text) {
    // Seeded like Qt's own tables: which texts meet in a run of slots differs
    // from process to process.
    const size_t h = qHash(text, QHashSeed::globalSeed());
    return quint32(h ^ (h >> 32));
}

SymbolIndex::Keys SymbolIndex::KeysOf(QStringView symbol) {
    Keys keys;
    keys.symbolHash = HashOf(symbol);
    const QuoteEntry::ServiceSpelling service = QuoteEntry::ServiceSpellingOf(symbol);
    if (service.IsSymbol(symbol))
        return keys; // the symbol itself: its slot answers for both
    keys.ownService = true;
    keys.serviceHead = quint16(std::min<qsizetype>(service.head.size(), kLongHead));
    keys.codePlusOne = quint8(service.codeNumber + 1);
    keys.serviceHash = HashOf(Joined(service).text);
    return keys;
}

int SymbolIndex::TextsOf(QStringView symbol) {
    return QuoteEntry::ServiceSpellingOf(symbol).IsSymbol(symbol) ? 1 : 2;
}

void SymbolIndex::Clear() {
    if (used) {
        std::fill_n(slots.get(), capacity, Slot());
        if (notes)
            std::fill_n(notes.get(), capacity, nullptr);
    }
    used = 0;
}

void SymbolIndex::Reserve(qsizetype texts) {
    if (const size_t wanted = CapacityFor(used + size_t(texts)); wanted > capacity)
        Grow(wanted);
}

void SymbolIndex::Prefetch(const Keys& keys) const {
    if (!capacity)
        return;
    __builtin_prefetch(&At(Home(keys.symbolHash)), 1);
    if (keys.ownService)
        __builtin_prefetch(&At(Home(keys.serviceHash)), 1);
}

void SymbolIndex::Prefetch(quint32 hash) const {
    if (capacity)
        __builtin_prefetch(&At(Home(hash)));
}

// The slots of a table, all zero. A large table is looked at in random places
// all over: in 4 KiB pages every page would be faulted in on its own (twice,
// when a lookup reads it before the first slot is written) and each lookup
// would miss the TLB. It is asked for in transparent huge pages, handed out
// 2 MiB at a time. Where the system does not take the advice, the pages are
// at least written once, not read first. Only the slots are taken, not whole
// huge pages: the rest of the last one goes to the next allocations (in the
// program's heap, which is in huge pages itself) instead of lying unused.
SymbolIndex::Slot* SymbolIndex::AllocateSlots(size_t count) {
    constexpr size_t kHugePage = size_t(2) << 20;
    const size_t bytes = count * sizeof(Slot);
    if (bytes < kHugePage) {
        if (void* slots = std::calloc(count, sizeof(Slot)))
            return static_cast<Slot*>(slots);
        throw std::bad_alloc();
    }
    void* slots = nullptr;
    if (posix_memalign(&slots, kHugePage, bytes) != 0 || !slots)
        throw std::bad_alloc();
    madvise(slots, bytes / kHugePage * kHugePage, MADV_HUGEPAGE);
    std::memset(slots, 0, bytes);
    return static_cast<Slot*>(slots);
}

void SymbolIndex::Grow(size_t wanted) {
    std::unique_ptr<Slot[], FreeSlots> old(AllocateSlots(wanted));
    old.swap(slots);
    notes.reset(); // noted by the old places
    const size_t oldCapacity = std::exchange(capacity, wanted);
    for (size_t i = 0; i < oldCapacity; ++i) {
        const Slot& slot = old[i];
        if (slot.Empty())
            continue;
        size_t j = Home(slot.hash);
        while (!At(j).Empty())
            j = Next(j);
        At(j) = slot;
    }
}

bool SymbolIndex::Holds(const QList<QuoteEntry*>& entries, const Slot& slot, QStringView text) {
    if (slot.keptLength != kNotKept) {
        if (text.size() != slot.keptLength)
            return false;
        const QChar* units = text.data();
        for (qsizetype i = 0; i < text.size(); ++i)
            if (units[i].unicode() != uchar(slot.kept[i]))
                return false;
        return true;
    }
    if (slot.symbolPlusOne) {
        const QString& symbol = entries.at(slot.symbolPlusOne - 1)->symbol;
        return symbol.size() == text.size() && SameUnits(symbol.constData(), text.data(), text.size());
    }
    const QuoteEntry& entry = *entries.at(slot.servicePlusOne - 1);
    if (slot.serviceHead == kLongHead)
        return Joined(entry.GetServiceSpelling()).text == text;
    const QString& symbol = entry.symbol;
    const QStringView code = QuoteEntry::ServiceCode(int(slot.codePlusOne) - 1);
    const qsizetype head = slot.serviceHead;
    return head + code.size() == text.size() && SameUnits(symbol.constData(), text.data(), head) &&
           SameUnits(code.data(), text.data() + head, code.size());
}

size_t SymbolIndex::PlaceOf(const QList<QuoteEntry*>& entries, QStringView text, quint32 hash) const {
    for (size_t i = Home(hash);; i = Next(i)) {
        const Slot& slot = At(i);
        if (slot.Empty() || (slot.hash == hash && Holds(entries, slot, text)))
            return i;
    }
}

void SymbolIndex::Keep(Slot& slot, QStringView text) {
    if (text.isEmpty() || text.size() > kKeptRoom)
        return;
    for (const QChar c : text)
        if (c.unicode() > 0xFF)
            return;
    for (qsizetype i = 0; i < text.size(); ++i)
        slot.kept[i] = char(text[i].unicode());
    slot.keptLength = quint8(text.size());
}

SymbolIndex::Slot& SymbolIndex::Enter(const QList<QuoteEntry*>& entries, QStringView text, quint32 hash) {
    if (CapacityFor(used + 1) > capacity)
        Grow(CapacityFor(2 * (used + 1)));
    Slot& slot = At(PlaceOf(entries, text, hash));
    if (slot.Empty()) {
        slot.hash = hash;
        Keep(slot, text);
        ++used;
    }
    return slot;
}

void SymbolIndex::Add(const QList<QuoteEntry*>& entries, qsizetype position, const Keys& keys) {
    const QuoteEntry& entry = *entries.at(position);
    Slot& bySymbol = Enter(entries, entry.symbol, keys.symbolHash);
    if (!bySymbol.symbolPlusOne) // else an earlier entry keeps the text
        bySymbol.symbolPlusOne = quint32(position) + 1;
    if (!keys.ownService)
        return;
    // The spelling that the keys noted, without looking the exchange up again.
    const QuoteEntry::ServiceSpelling service =
        keys.serviceHead == kLongHead
            ? entry.GetServiceSpelling()
            : QuoteEntry::ServiceSpelling{QStringView(entry.symbol).first(keys.serviceHead),
                                          QuoteEntry::ServiceCode(int(keys.codePlusOne) - 1)};
    Slot& byService = Enter(entries, Joined(service).text, keys.serviceHash);
    if (!byService.servicePlusOne) {
        byService.servicePlusOne = quint32(position) + 1;
        byService.serviceHead = keys.serviceHead;
        byService.codePlusOne = keys.codePlusOne;
    }
}

qint32 SymbolIndex::FirstBySymbol(const QList<QuoteEntry*>& entries, QStringView text, quint32 hash) const {
    if (!used)
        return -1;
    return qint32(At(PlaceOf(entries, text, hash)).symbolPlusOne) - 1;
}

qint32 SymbolIndex::FirstByEither(const QList<QuoteEntry*>& entries, QStringView text, quint32 hash) const {
    if (!used)
        return -1;
    return FirstOf(At(PlaceOf(entries, text, hash)));
}

qint32 SymbolIndex::FirstOf(const Slot& slot) {
    const qint32 bySymbol = qint32(slot.symbolPlusOne) - 1;
    const qint32 byService = qint32(slot.servicePlusOne) - 1;
    if (bySymbol < 0)
        return byService;
    return byService < 0 ? bySymbol : std::min(bySymbol, byService);
}

SymbolIndex::Found SymbolIndex::NotedByEither(const QList<QuoteEntry*>& entries, QStringView text,
                                              quint32 hash) {
    if (!used)
        return {};
    // The note is asked for with the slot (a probe ends at the text's home
    // nearly always), not once the slot is read.
    if (notes)
        __builtin_prefetch(&notes[Home(hash)]);
    const size_t place = PlaceOf(entries, text, hash);
    const Slot& slot = At(place);
    if (slot.Empty())
        return {};
    if (!notes)
        notes = std::make_unique<QuoteFigures*[]>(capacity);
    QuoteFigures*& note = notes[place];
    return {FirstOf(slot), note, &note};
}
