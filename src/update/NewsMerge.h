#pragma once
#include "model/NewsItem.h"
#include "update/FeedReader.h"

#include <QList>
#include <QString>

// The items of one source of a merged news list.
struct NewsSourceItems {
    QString source;          // its name, as the column "Quelle" shows it
    QList<NewsItem> items;   // in the source's own order
    bool newsSource = false; // the news source of Config.xml
};

namespace NewsMerge {

// The items of a feed as they go into the list.
QList<NewsItem> FromFeed(const QString& source, QList<FeedItem>&& feed);

// One list of all sources: newest first by each item's time; items without
// a time after all that have one, in their source's order (sources as
// given). An item whose link came before is left out, except that the news
// source's own headlines all stay (as a run of it alone keeps them) and win
// over a feed's item with the same link. Items without a link are all kept.
// Every item of the news source carries its position among them
// (newsSourceIndex).
QList<NewsItem> Merge(QList<NewsSourceItems>&& sources);

} // namespace NewsMerge
