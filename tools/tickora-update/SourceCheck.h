#pragma once
#include <QString>

// tickora-update --source NAME --symbol SYMBOL [--trace]: one security through
// one quote source file, for finding out why a source broke. Prints, one line
// each and tab-separated: "address" and the address asked, "status" and the
// HTTP status (0 when no answer came), "error" and the reason when the
// request or the answer failed, the record as --tsv prints it, and with
// trace a "trace" line per JSON path tried (the value or "fehlt") or per
// script line interpreted. Returns 0 when a price came back, else 1.
int CheckSource(const QString& name, const QString& symbol, bool trace);

// tickora-update --search TEXT: the matches of the search source that
// Settings.ini names, one line each in the service's order, tab-separated:
// "match", the symbol, the name, the exchange and the kind as the source
// gives it. Returns 0 with a match; 1 with a message when nothing was found
// or the search failed; 2 for an empty text, which is not asked for.
int PrintSearch(const QString& text);
