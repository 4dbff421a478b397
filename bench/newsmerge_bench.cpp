// The merged news list of many feeds: 20 feeds of 500 read items each
// (times in several zones' order, one link in ten shared with another feed)
// merged newest first, each link once, and stored as the News tab's list.
#include "model/WatchList.h"
#include "update/NewsMerge.h"

#include <QMutexLocker>
#include <benchmark/benchmark.h>

namespace {

constexpr int kFeeds = 20;
constexpr int kItems = 500;

QList<QList<FeedItem>> Feeds() {
    QList<QList<FeedItem>> feeds;
    const QDateTime start(QDate(2027, 1, 2), QTime(18, 0), Qt::UTC);
    for (int f = 0; f < kFeeds; ++f) {
        QList<FeedItem> items;
        for (int i = 0; i < kItems; ++i) {
            FeedItem item;
            item.title = QStringLiteral("Meldung %1 aus Feed %2: Börse und Märkte").arg(i).arg(f);
            // Every tenth item is also in the other feed of its pair.
            item.link = i % 10 == 0
                            ? QStringLiteral("http://news.example/shared/%1/%2").arg(f / 2).arg(i)
                            : QStringLiteral("http://feed%1.example/%2.html").arg(f).arg(i);
            if (i % 50 != 49) // a few without a time
                item.time = start.addSecs(-qint64(i) * 600 - f * 37);
            item.summary = QStringLiteral("Zusammenfassung der Meldung %1 mit ein paar Worten mehr.").arg(i);
            items.append(item);
        }
        feeds.append(items);
    }
    return feeds;
}

void BM_MergedNews20x500(benchmark::State& state) {
    const QList<QList<FeedItem>> feeds = Feeds();
    WatchList watchList;
    qsizetype stored = 0;
    for (auto _ : state) {
        QList<NewsSourceItems> sources;
        for (int f = 0; f < kFeeds; ++f) {
            QList<FeedItem> read = feeds[f];
            sources.append({QStringLiteral("Feed %1").arg(f),
                            NewsMerge::FromFeed(QStringLiteral("Feed %1").arg(f), std::move(read)), false});
        }
        QList<NewsItem> merged = NewsMerge::Merge(std::move(sources));
        QMutexLocker lock(&watchList.Mutex());
        watchList.RemoveAllNewsItems();
        for (NewsItem& item : merged)
            watchList.AddNewsItem(std::move(item));
        stored = watchList.newsItems.size();
    }
    if (stored != kFeeds * kItems - kFeeds * kItems / 10 / 2)
        state.SkipWithError("unexpected number of items");
    state.counters["items"] = double(stored);
    state.SetItemsProcessed(state.iterations() * kFeeds * kItems);
}
BENCHMARK(BM_MergedNews20x500)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
