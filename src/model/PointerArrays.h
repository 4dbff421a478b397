#pragma once
#include "model/NewsItem.h"
#include "model/QuoteEntry.h"

#include <QList>

class WatchList;

// A growable array of pointers that does not own its elements. Everybody may
// read it; only the WatchList, which owns the records, changes it, so that its
// lookup index always knows about every change.
template <typename T> class PointerArray {
public:
    virtual ~PointerArray() = default;

    qsizetype size() const { return items.size(); }
    bool isEmpty() const { return items.isEmpty(); }
    T* operator[](qsizetype i) const { return items.at(i); }
    auto begin() const { return items.cbegin(); }
    auto end() const { return items.cend(); }

private:
    friend class WatchList;
    QList<T*> items;
};

class QuoteEntryArray : public PointerArray<QuoteEntry> {};
class NewsItemArray : public PointerArray<NewsItem> {};
