#pragma once
#include "model/WatchList.h"

#include <QStringList>

// The list as the tests write it down: a security by its symbol, a heading as
// "#" and its name.
inline QStringList EntryTexts(const WatchList& w) {
    QStringList out;
    for (const QuoteEntry* e : w.entries)
        out << (e->IsCategory() ? QStringLiteral("#") + e->CategoryName() : e->symbol);
    return out;
}
