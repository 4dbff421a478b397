// Reading the history: the small charts of the list ("Verlauf" column): the last trading day of
// every security of a 10,000-entry list read from a history of one week of
// minutes (RecentPrices::Load, then each row's day), against the sqlite3
// program reading the same last-day points of the same file, whole processes.
// The files are made once (in the temporary directory) and kept.
#include "TestDirs.h"

#include "history/PriceHistory.h"
#include "history/RecentPrices.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>
#include <vector>

namespace {

constexpr int ListSize = 10000;
constexpr int WeekMinutes = 7 * 1440;
constexpr int AppendedMinutes = 30; // the newest runs still wait in "recent"

QString SymbolOf(int i) {
    return QStringLiteral("%1.ETR").arg(100000 + i);
}

qint64 End() {
    // A fixed week, so that the kept file fits every run.
    return QDateTime(QDate(2026, 3, 13), QTime(16, 0), Qt::UTC).toSecsSinceEpoch();
}

double PriceAt(int s, int m) {
    return 100 + s % 50 + double((m * 7 + s) % 101) / 10;
}

// A history of `securities` × one week of minutes, as the program leaves it
// (the older minutes merged, the newest appended); made once.
QString HistoryFile(int securities) {
    const QString dir = QDir::tempPath() + QStringLiteral("/tickora-bench-sparklines-%1-v2").arg(securities);
    const QString path = dir + QStringLiteral("/") + PriceHistory::FileName();
    if (QFile::exists(path + QStringLiteral(".done")))
        return path;
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    const qint64 end = End();
    const qint64 start = end - qint64(WeekMinutes) * 60;
    {
        // The program's schema, then the merged minutes in the points' order.
        PriceHistory history(path);
        HistoryQuote q;
        q.symbol = SymbolOf(0);
        q.time = start;
        q.price = PriceAt(0, 0);
        history.Store({q}, start);
    }
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* security = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO securities(symbol) VALUES(?) ON CONFLICT(symbol) DO NOTHING", -1,
                       &security, nullptr);
    sqlite3_stmt* id = nullptr;
    sqlite3_prepare_v2(db, "SELECT id FROM securities WHERE symbol = ?", -1, &id, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO points(id, minute, second, price) VALUES(?, ?, ?, ?)", -1,
                       &insert, nullptr);
    for (int s = 0; s < securities; ++s) {
        const QByteArray symbol = SymbolOf(s).toUtf8();
        sqlite3_bind_text(security, 1, symbol.constData(), int(symbol.size()), SQLITE_STATIC);
        sqlite3_step(security);
        sqlite3_reset(security);
        sqlite3_bind_text(id, 1, symbol.constData(), int(symbol.size()), SQLITE_STATIC);
        sqlite3_step(id);
        const qint64 key = sqlite3_column_int64(id, 0);
        sqlite3_reset(id);
        for (int m = 0; m < WeekMinutes - AppendedMinutes; ++m) {
            const qint64 time = start + qint64(m) * 60;
            sqlite3_bind_int64(insert, 1, key);
            sqlite3_bind_int64(insert, 2, time / 60);
            sqlite3_bind_int64(insert, 3, time % 60);
            sqlite3_bind_double(insert, 4, PriceAt(s, m));
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
    }
    sqlite3_finalize(insert);
    sqlite3_finalize(id);
    sqlite3_finalize(security);
    sqlite3_exec(db, "COMMIT; PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    {
        PriceHistory history(path);
        for (int m = WeekMinutes - AppendedMinutes; m < WeekMinutes; ++m) {
            QList<HistoryQuote> run;
            for (int s = 0; s < securities; ++s) {
                HistoryQuote q;
                q.symbol = SymbolOf(s);
                q.time = start + qint64(m) * 60;
                q.price = PriceAt(s, m);
                run.append(q);
            }
            history.Append(run, run.first().time);
        }
    }
    QFile(path + QStringLiteral(".done")).open(QIODevice::WriteOnly);
    return path;
}

QStringList ListSymbols() {
    // The securities with a history first among the list's, the rest without.
    QStringList symbols;
    for (int i = 0; i < ListSize; ++i)
        symbols.append(SymbolOf(i));
    return symbols;
}

// Until every row has its day: the load, then the day of each entry as the list fills its rows.
void BM_SparklinesReady(benchmark::State& state) {
    const int securities = int(state.range(0));
    const QString path = HistoryFile(securities);
    const QStringList symbols = ListSymbols();
    RecentPrices& prices = RecentPrices::Instance();
    qsizetype shown = 0;
    double bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        prices.Clear();
        malloc_trim(0);
        const size_t before = mallinfo2().uordblks;
        state.ResumeTiming();
        prices.Load(path, symbols);
        shown = 0;
        for (const QString& s : symbols)
            shown += prices.LastTradingDay(s).size();
        state.PauseTiming();
        bytes = double(mallinfo2().uordblks) - double(before);
        state.ResumeTiming();
    }
    if (shown < qsizetype(securities) * 60)
        state.SkipWithError("days missing");
    state.counters["points"] = double(shown);
    // The memory the days take, over their points' own bytes (time and price).
    state.counters["mem_ratio"] = bytes / (double(shown) * sizeof(HistoryPoint));
    prices.Clear();
}

// The same last-day points read by the sqlite3 program: each security's
// newest minute by its key, and its day from midnight.
void BM_SparklinesCli(benchmark::State& state) {
    const QString path = HistoryFile(int(state.range(0)));
    QByteArray list = "[";
    for (const QString& s : ListSymbols())
        list += (list.size() > 1 ? ",\"" : "\"") + s.toUtf8() + "\"";
    list += "]";
    // The day of each security's newest point by the local clock: the points the list shows.
    const QByteArray offset = QByteArray::number(QDateTime::currentDateTime().offsetFromUtc());
    const QByteArray sql =
        "SELECT j.value, p.minute * 60 + p.second, p.price FROM json_each('" + list +
        "') AS j JOIN securities AS k ON k.symbol = j.value JOIN points AS p ON p.id = k.id "
        "AND p.minute >= (SELECT ((max(q.minute) * 60 + " +
        offset + ") / 86400 * 86400 - " + offset + ") / 60 FROM points AS q WHERE q.id = k.id);\n";
    for (auto _ : state) {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"), path});
        p.write(sql);
        p.closeWriteChannel();
        if (!p.waitForFinished(120000) || p.exitCode() != 0)
            state.SkipWithError("sqlite3 failed");
    }
}

// One security's year (PriceHistory::Read) from the same files: its week of
// minutes, the newest still appended among those of every other security.
void BM_ReadYear(benchmark::State& state) {
    PriceHistory history(HistoryFile(int(state.range(0))));
    const QString symbol = SymbolOf(7);
    QList<HistoryPoint> points;
    for (auto _ : state)
        history.Read(symbol, End() - 365 * 86400, End(), points);
    if (points.size() != WeekMinutes)
        state.SkipWithError("points missing");
    state.SetItemsProcessed(state.iterations() * points.size());
}

// The same queries in plain C: a connection of its own, the security's id,
// the merged points by their key, the appended ones run by run by their key.
void BM_ReadYearC(benchmark::State& state) {
    const QByteArray path = QFile::encodeName(HistoryFile(int(state.range(0))));
    const QByteArray symbol = SymbolOf(7).toUtf8();
    const qint64 from = End() - 365 * 86400, to = End();
    std::vector<HistoryPoint> points;
    for (auto _ : state) {
        points.clear();
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "SELECT id FROM securities WHERE symbol = ?", -1, &s, nullptr);
        sqlite3_bind_text(s, 1, symbol.constData(), int(symbol.size()), SQLITE_STATIC);
        const qint64 id = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
        sqlite3_finalize(s);
        for (const char* sql :
             {"SELECT minute * 60 + second, price FROM points WHERE id = ?1 AND minute >= ?2 / 60 AND "
              "minute <= ?3 / 60 ORDER BY minute",
              "WITH RECURSIVE runs(r) AS (SELECT (SELECT min(run) FROM recent) UNION ALL "
              "SELECT (SELECT min(run) FROM recent WHERE run > runs.r) FROM runs WHERE runs.r IS NOT NULL) "
              "SELECT x.minute * 60 + x.second, x.price FROM runs CROSS JOIN recent AS x ON x.run = runs.r "
              "AND x.id = ?1 AND x.minute >= ?2 / 60 AND x.minute <= ?3 / 60"}) {
            sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
            sqlite3_bind_int64(s, 1, id);
            sqlite3_bind_int64(s, 2, from);
            sqlite3_bind_int64(s, 3, to);
            while (sqlite3_step(s) == SQLITE_ROW)
                points.push_back({sqlite3_column_int64(s, 0), sqlite3_column_double(s, 1)});
            sqlite3_finalize(s);
        }
        sqlite3_close(db);
    }
    if (points.size() != size_t(WeekMinutes))
        state.SkipWithError("points missing");
}

} // namespace

BENCHMARK(BM_ReadYear)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadYearC)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SparklinesReady)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SparklinesCli)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
