// The merged news list of many feeds: 20 feeds of 500 read items each
// (bench/support/MergedFeeds.h)
// merged newest first, each link once, and stored as the News tab's list.
#include "support/MergedFeeds.h"

#include "model/WatchList.h"
#include "update/NewsMerge.h"

#include <QMutexLocker>
#include <benchmark/benchmark.h>

namespace {

void BM_MergedNews20x500(benchmark::State& state) {
    const QList<QList<FeedItem>> feeds = MergedFeeds::Feeds();
    WatchList watchList;
    qsizetype stored = 0;
    for (auto _ : state) {
        QList<NewsSourceItems> sources;
        for (int f = 0; f < MergedFeeds::kFeeds; ++f) {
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
    if (stored != MergedFeeds::kMerged)
        state.SkipWithError("unexpected number of items");
    state.counters["items"] = double(stored);
    state.SetItemsProcessed(state.iterations() * MergedFeeds::kFeeds * MergedFeeds::kItems);
}
BENCHMARK(BM_MergedNews20x500)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
