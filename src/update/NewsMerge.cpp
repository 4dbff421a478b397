/*
 * Turns feed entries into news items and merges the items of several sources into one list by
 * time. Merge first collects the news source's links and a small sort record for each item, then
 * sorts those records and moves the items out in that order. The records hold positions, so the
 * source lists must keep their order and size until the last pass ends.
 */
#include "update/NewsMerge.h"

#include <QSet>
#include <algorithm>
#include <limits>
#include <vector>

QList<NewsItem> NewsMerge::FromFeed(const QString& source, QList<FeedItem>&& feed) {
    QList<NewsItem> items;
    items.reserve(feed.size());
    for (FeedItem& f : feed) {
        NewsItem item(std::move(f.title), std::move(f.link));
        item.time = f.time;
        item.summary = std::move(f.summary);
        item.source = source;
        items.append(std::move(item));
    }
    // The entries' texts may have been moved out, so the caller gets back an empty list.
    feed.clear();
    return items;
}

QList<NewsItem> NewsMerge::Merge(QList<NewsSourceItems>&& sources) {
    struct Place {
        qint64 time; // milliseconds, the smallest number for none
        int source;
        int index;
    };
    constexpr qint64 none = std::numeric_limits<qint64>::min();
    std::vector<Place> places;
    qsizetype total = 0;
    for (const NewsSourceItems& s : std::as_const(sources))
        total += s.items.size();
    places.reserve(size_t(total));
    QSet<QString> links;
    links.reserve(total);
    for (int s = 0; s < sources.size(); ++s) {
        NewsSourceItems& source = sources[s];
        for (int i = 0; i < source.items.size(); ++i) {
            NewsItem& item = source.items[i];
            if (source.newsSource) {
                item.newsSourceIndex = i;
                // Gathered before anything is put out, so a feed's item from 10:00 still gives way
                // to a 09:00 headline with the same link.
                if (!item.link.isEmpty())
                    links.insert(item.link);
            } else {
                item.newsSourceIndex = -1;
            }
            places.push_back({item.time.isValid() ? item.time.toMSecsSinceEpoch() : none, s, i});
        }
    }
    // Ties keep the order of the sources and of the items in each.
    std::stable_sort(places.begin(), places.end(),
                     [](const Place& a, const Place& b) { return a.time > b.time; });
    QList<NewsItem> merged;
    merged.reserve(total);
    for (const Place& p : places) {
        NewsSourceItems& source = sources[p.source];
        NewsItem& item = source.items[p.index];
        // The news source's items skip this test: their own links are already in the set and would
        // drop them all.
        if (!source.newsSource && !item.link.isEmpty()) {
            if (links.contains(item.link))
                continue;
            // Among feeds the newest item with a link stays, at equal times that of the earlier
            // source.
            links.insert(item.link);
        }
        merged.append(std::move(item));
    }
    return merged;
}
