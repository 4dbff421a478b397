#pragma once
#include "update/FeedReader.h"

#include <QList>

// Where a feed's items go as they are read: headlines only (title and link),
// or whole items with their times and summaries, which the format readers
// work out only when asked for them.
class FeedItemSink {
public:
    explicit FeedItemSink(QList<FeedHeadline>& headlines) : headlines(&headlines) {}
    explicit FeedItemSink(QList<FeedItem>& items) : items(&items) {}

    bool WantsDetails() const { return items != nullptr; }

    void Reserve(qsizetype n) {
        if (items)
            items->reserve(n);
        else
            headlines->reserve(n);
    }

    void Clear() {
        if (items)
            items->clear();
        else
            headlines->clear();
    }

    void Add(FeedItem&& item) {
        if (items)
            items->append(std::move(item));
        else
            headlines->append({std::move(item.title), std::move(item.link)});
    }

private:
    QList<FeedHeadline>* headlines = nullptr;
    QList<FeedItem>* items = nullptr;
};
