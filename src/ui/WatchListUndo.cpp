/*
 * Keeps a stack of full copies of the watch list and rebuilds the list from the newest one. A
 * change is bracketed by Remember, which pushes a copy, and DropIfUnchanged, which pops it again
 * if the comparison finds no difference. Undo empties the list and refills it in the copy's order.
 */
#include "WatchListUndo.h"

#include "model/WatchList.h"

#include <QHash>

WatchListUndo::Snapshot WatchListUndo::Take(const WatchList& list) {
    Snapshot s;
    s.reserve(size_t(list.entries.size()));
    for (const QuoteEntry* e : list.entries)
        s.push_back({e->IsCategory(), e->IsCategory() ? e->CategoryName() : e->symbol, *e});
    return s;
}

bool WatchListUndo::Same(const Snapshot& a, const Snapshot& b) {
    if (a.size() != b.size())
        return false;
    // Only kind, text and stock data count; a difference elsewhere in an entry does not keep the
    // step.
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].category != b[i].category || a[i].text != b[i].text ||
            !(a[i].entry.GetStockData() == b[i].entry.GetStockData()))
            return false;
    return true;
}

void WatchListUndo::Remember(const WatchList& list) {
    steps.push_back(Take(list));
}

void WatchListUndo::DropIfUnchanged(const WatchList& list) {
    if (!steps.empty() && Same(steps.back(), Take(list)))
        steps.pop_back();
}

bool WatchListUndo::Undo(WatchList& list) {
    if (steps.empty())
        return false;
    const Snapshot before = std::move(steps.back());
    steps.pop_back();
    // The figures as they are now, for the securities that stay.
    QHash<QString, QuoteEntry> now;
    // Copied before RemoveAllEntries, because the rebuilt entries take their figures from here.
    for (const QuoteEntry* e : list.entries)
        if (!e->IsCategory())
            now.insert(e->symbol, *e);
    list.RemoveAllEntries();
    for (const Item& item : before) {
        if (item.category) {
            list.InsertCategory(item.text, -1);
            continue;
        }
        QuoteEntry& e = *list.entries[list.FindOrAddStock(item.text)];
        if (const auto current = now.constFind(item.text); current != now.constEnd()) {
            // The current entry is taken whole, then its stock data goes back to the remembered
            // state, so an edit made in the step is undone.
            e = *current;
            e.SetStockData(item.entry.GetStockData());
        } else {
            e = item.entry;
        }
    }
    return true;
}
