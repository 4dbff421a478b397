#pragma once
// 20 feeds of 500 read items each, as the merged news list benchmarks take
// them: times 10 minutes apart (a few items without one), one link in ten
// shared with the other feed of its pair, a summary each.
#include "update/FeedReader.h"

#include <QDateTime>
#include <QList>

namespace MergedFeeds {

constexpr int kFeeds = 20;
constexpr int kItems = 500;
// Items left after each shared link is taken once.
constexpr int kMerged = kFeeds * kItems - kFeeds * kItems / 10 / 2;

inline QList<QList<FeedItem>> Feeds() {
    QList<QList<FeedItem>> feeds;
    const QDateTime start(QDate(2027, 1, 2), QTime(18, 0), Qt::UTC);
    for (int f = 0; f < kFeeds; ++f) {
        QList<FeedItem> items;
        for (int i = 0; i < kItems; ++i) {
            FeedItem item;
            item.title = QStringLiteral("Meldung %1 aus Feed %2: Börse und Märkte").arg(i).arg(f);
            item.link = i % 10 == 0 ? QStringLiteral("http://news.example/shared/%1/%2").arg(f / 2).arg(i)
                                    : QStringLiteral("http://feed%1.example/%2.html").arg(f).arg(i);
            if (i % 50 != 49)
                item.time = start.addSecs(-qint64(i) * 600 - f * 37);
            item.summary = QStringLiteral("Zusammenfassung der Meldung %1 mit ein paar Worten mehr.").arg(i);
            items.append(item);
        }
        feeds.append(items);
    }
    return feeds;
}

} // namespace MergedFeeds
