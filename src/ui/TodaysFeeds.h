#pragma once
#include <QList>
#include <QString>

// Well-known public German finance and news feeds of today, at the addresses
// their publishers document; read by the feed reader (no page script). The
// news dialog offers them besides the providers the program was made for,
// and the sample list takes the first as its news source.
struct TodaysFeed {
    QString name;
    QString url;
};
const QList<TodaysFeed>& TodaysFeeds();
