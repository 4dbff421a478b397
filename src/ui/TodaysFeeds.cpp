/*
 * Keeps one constant list of feed names and addresses, built on the first call and handed out by
 * reference, so callers share it and its order is the same for all of them.
 */
#include "TodaysFeeds.h"

const QList<TodaysFeed>& TodaysFeeds() {
    static const QList<TodaysFeed> feeds = {
        {QStringLiteral("tagesschau.de Wirtschaft"),
         QStringLiteral("https://www.tagesschau.de/wirtschaft/index~rss2.xml")},
        {QStringLiteral("heise online"), QStringLiteral("https://www.heise.de/rss/heise-atom.xml")},
        {QStringLiteral("SPIEGEL Wirtschaft"), QStringLiteral("https://www.spiegel.de/wirtschaft/index.rss")},
        {QStringLiteral("FAZ Wirtschaft"), QStringLiteral("https://www.faz.net/rss/aktuell/wirtschaft/")},
        {QStringLiteral("tagesschau.de Nachrichten"),
         QStringLiteral("https://www.tagesschau.de/index~rss2.xml")},
    };
    return feeds;
}
