// The price history: one quote run's figures stored into Verlauf.sqlite, on
// the benchmark's own thread, and through the recorder's writer thread as a
// quote run hands them over. The file already holds earlier runs of the same
// securities, as it would after a while.
#include "TestDirs.h"

#include "history/HistoryRecorder.h"
#include "history/PriceHistory.h"
#include "history/QuoteHistoryRun.h"
#include "model/WatchList.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <sqlite3.h>
#include <thread>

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

// A watch list of n securities that has fed the history EarlierRuns times.
struct RunFixture {
    explicit RunFixture(int n) : n(n) {
        for (int i = 0; i < n; ++i)
            w.FindOrAddStock(SymbolOf(i));
        for (int r = 0; r < EarlierRuns; ++r)
            HandOver();
        HistoryRecorder::Instance().WaitIdle(600000);
    }
    ~RunFixture() {
        // Nothing of the writer's may touch the directory once it goes.
        HistoryRecorder::Instance().WaitIdle(600000);
    }
    // What a quote run adds: the figures taken under the watch list's lock
    // as the records are stored...
    void Take(QuoteHistoryRun& history) {
        // New prices each run, as the services write them; the previous
        // close is the day's and stays from run to run.
        for (int i = 0; i < SlotCount; ++i)
            slots[i] = QStringLiteral("1.%1,%2").arg(100 + tick % 900).arg(tick % 90 + 10);
        slots[PreviousCloseSlot] = QStringLiteral("1.050,00");
        ++tick;
        QMutexLocker lock(&w.Mutex());
        for (int i = 0; i < n; ++i)
            history.Add(w, i, slots);
    }
    // ... then read as numbers and handed over at the run's end.
    void HandOver() {
        QuoteHistoryRun history;
        Take(history);
        history.Store();
    }

    const int n;
    TempProgramDir dir;
    WatchList w;
    QString slots[SlotCount];
    qint64 tick = 0;
};

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// What a run's worker waits for: taking the figures and handing them over.
// The writer writes meanwhile; between the runs it is left to finish.
void BM_QuoteRunHandOff(benchmark::State& state) {
    RunFixture f(int(state.range(0)));
    for (auto _ : state) {
        f.HandOver();
        state.PauseTiming();
        HistoryRecorder::Instance().WaitIdle(600000);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * f.n);
}

// What a run costs on the program's path: from its hand-off (the figures
// read as numbers and handed over) until the writer has committed them, run
// after run, with the
// writer's upkeep steps going on between the runs as in the program. The runs
// come range(1) ms after the previous one was written (the program's runs come
// a minute or more apart): a run that arrives while an upkeep step holds the
// file waits for it, and that shows here. Reports the mean; max_ms the
// longest, upkeep_left_ms how long the writer still needed at the end.
void BM_QuoteRunHistory(benchmark::State& state) {
    RunFixture f(int(state.range(0)));
    const auto gap = std::chrono::milliseconds(state.range(1));
    double longest = 0;
    for (auto _ : state) {
        QuoteHistoryRun history;
        f.Take(history);
        const Clock::time_point start = Clock::now();
        history.Store();
        HistoryRecorder::Instance().Flush(600000);
        const double ms = MsSince(start);
        state.SetIterationTime(ms / 1000);
        longest = std::max(longest, ms);
        std::this_thread::sleep_for(gap);
    }
    const Clock::time_point end = Clock::now();
    HistoryRecorder::Instance().WaitIdle(600000);
    state.counters["max_ms"] = longest;
    state.counters["upkeep_left_ms"] = MsSince(end);
    state.SetItemsProcessed(state.iterations() * f.n);
}

// The size of Verlauf.sqlite after one week of runs a minute apart for 100
// securities, stored as the program stores them (appended, merged, thinned),
// against a plain SQLite table of (symbol, time, price) holding the same
// points. Counters: file_mb, plain_mb and their ratio.
void BM_WeekFileSize(benchmark::State& state) {
    constexpr int Securities = 100;
    const qint64 end = QDateTime::currentSecsSinceEpoch() / 60 * 60;
    const qint64 start = end - 7 * 86400;
    double fileBytes = 0, plainBytes = 0;
    for (auto _ : state) {
        TempProgramDir dir;
        const QString path = dir.File(PriceHistory::FileName());
        {
            PriceHistory history(path);
            for (qint64 t = start; t < end; t += 60)
                history.Store(Run(Securities, t), t);
        }
        fileBytes = double(QFileInfo(path).size() + QFileInfo(path + "-wal").size());
        // The same points in a plain table, written in one go.
        PriceHistory history(path);
        const QString plainPath = dir.File("plain.sqlite");
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(plainPath).constData(), &db);
        sqlite3_exec(db, "CREATE TABLE points(symbol TEXT, time INTEGER, price REAL); BEGIN", nullptr,
                     nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO points VALUES(?, ?, ?)", -1, &insert, nullptr);
        for (int i = 0; i < Securities; ++i) {
            QList<HistoryPoint> points;
            history.Read(SymbolOf(i), 0, end, points);
            const QByteArray symbol = SymbolOf(i).toUtf8();
            for (const HistoryPoint& p : points) {
                sqlite3_bind_text(insert, 1, symbol.constData(), int(symbol.size()), SQLITE_STATIC);
                sqlite3_bind_int64(insert, 2, p.time);
                sqlite3_bind_double(insert, 3, p.price);
                sqlite3_step(insert);
                sqlite3_reset(insert);
            }
        }
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        plainBytes = double(QFileInfo(plainPath).size());
    }
    state.counters["file_mb"] = fileBytes / 1e6;
    state.counters["plain_mb"] = plainBytes / 1e6;
    state.counters["ratio"] = plainBytes > 0 ? fileBytes / plainBytes : 0;
}

} // namespace

BENCHMARK(BM_WeekFileSize)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreRun)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
// At least two merges in the average.
BENCHMARK(BM_StoreRunWithUpkeep)->Arg(10000)->MinTime(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuoteRunHandOff)->Arg(10000)->Unit(benchmark::kMillisecond);
// 60 runs: six batches of the appended points move over meanwhile.
BENCHMARK(BM_QuoteRunHistory)
    ->Args({10000, 100})
    ->Iterations(60)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
