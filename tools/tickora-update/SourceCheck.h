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
