// The price history: one quote run's figures stored into Verlauf.sqlite, on
// the benchmark's own thread as on a run's worker thread. The file already
// holds earlier runs of the same securities, as it would after a while.
#include "TestDirs.h"

#include "history/HistoryRecorder.h"
#include "history/PriceHistory.h"
#include "history/QuoteHistoryRun.h"
#include "model/WatchList.h"

#include <QDateTime>
#include <QMutexLocker>
#include <benchmark/benchmark.h>

namespace {

constexpr int EarlierRuns = 20;

QString SymbolOf(int i) {
    return QStringLiteral("%1.ETR").arg(100000 + i);
}

QList<HistoryQuote> Run(int n, qint64 time) {
    QList<HistoryQuote> quotes;
    quotes.reserve(n);
    for (int i = 0; i < n; ++i) {
        HistoryQuote q;
        q.symbol = SymbolOf(i);
        q.time = time;
        q.price = 100 + i % 97 + double(time % 600) / 100;
        q.change = 0.25;
        q.high = q.price + 1;
        q.low = q.price - 1;
        q.previousClose = 100;
        quotes.append(q);
    }
    return quotes;
}

// One run's own store (PriceHistory::Append): one transaction of n quotes;
// with upkeep, also the later transaction that moves the appended points
// over every MergeRows points (PriceHistory::Store), on average over the runs.
void StoreRuns(benchmark::State& state, bool upkeep) {
    const int n = int(state.range(0));
    TempProgramDir dir;
    PriceHistory history(dir.File(PriceHistory::FileName()));
    qint64 time = QDateTime::currentSecsSinceEpoch() - 3600;
    for (int r = 0; r < EarlierRuns; ++r, time += 60)
        history.Store(Run(n, time), time);
    for (auto _ : state) {
        state.PauseTiming();
        const QList<HistoryQuote> quotes = Run(n, time);
        state.ResumeTiming();
        const PriceHistory::Result result =
            upkeep ? history.Store(quotes, time) : history.Append(quotes, time);
        if (result != PriceHistory::Result::Written)
            state.SkipWithError("not written");
        time += 60;
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_StoreRun(benchmark::State& state) {
    StoreRuns(state, false);
}

void BM_StoreRunWithUpkeep(benchmark::State& state) {
    StoreRuns(state, true);
}

// What a quote run adds: the figures taken under the watch list's lock as the
// records are stored, then read as numbers and written at the run's end.
void BM_QuoteRunHistory(benchmark::State& state) {
    const int n = int(state.range(0));
    TempProgramDir dir;
    WatchList w;
    for (int i = 0; i < n; ++i)
        w.FindOrAddStock(SymbolOf(i));
    QString slots[SlotCount];
    for (int r = 0; r < EarlierRuns; ++r) {
        QuoteHistoryRun history;
        for (int i = 0; i < n; ++i)
            history.Add(w, i, slots);
        history.Store();
    }
    qint64 tick = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // New prices each run, as the services write them.
        for (int i = 0; i < SlotCount; ++i)
            slots[i] = QStringLiteral("1.%1,%2").arg(100 + tick % 900).arg(tick % 90 + 10);
        ++tick;
        QuoteHistoryRun history;
        state.ResumeTiming();
        {
            QMutexLocker lock(&w.Mutex());
            for (int i = 0; i < n; ++i)
                history.Add(w, i, slots);
        }
        history.Store();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

} // namespace

BENCHMARK(BM_StoreRun)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
// At least two merges in the average.
BENCHMARK(BM_StoreRunWithUpkeep)->Arg(10000)->MinTime(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuoteRunHistory)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
