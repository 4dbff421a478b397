// A quote update of 300 securities through the shipped yahoo_chart source
// (one request per security) against the market simulator answering every
// request after 20 ms, as a distant server would: with Parallel=1 the requests
// go one after the other, with Parallel=4 four at a time, each worker on its
// own kept-alive connection. The ratio of the two is what Parallel= buys.
//
// And the JSON sources' own work: 10,000 chart answers turned into records
// and stored into a list of 10,000 entries, against QJsonDocument parsing
// them alone and against Python's json with the same field walk
// (bench/floor/json_walk.py, which times itself).
//
//   sources_bench --benchmark_filter=ChartParallel
#include "support/BenchMain.h"

#include "MarketSimulator.h"
#include "TestDirs.h"
#include "model/ProgramDirectory.h"
#include "model/WatchList.h"
#include "script/PageScript.h"
#include "update/QuoteSource.h"
#include "update/SourceRun.h"
#include "update/UpdateRuns.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kSecurities = 300;

class ChartSetup {
public:
    ChartSetup() : market({QStringLiteral("--delay-ms"), QStringLiteral("20")}) {
        if (!market.IsRunning()) {
            error = "tickora-market did not start (it is built beside this benchmark)";
            return;
        }
        SetProgramDirectory(dir.path());
        QDir().mkpath(dir.filePath(QStringLiteral("sources")));
        QFile shipped(BinDir() + QStringLiteral("sources/yahoo_chart.ini"));
        if (!shipped.open(QIODevice::ReadOnly)) {
            error = "sources/yahoo_chart.ini is not beside the benchmark";
            return;
        }
        chart = QString::fromUtf8(shipped.readAll());
        for (int i = 0; i < kSecurities; ++i)
            list.FindOrAddStock(QStringLiteral("U%1").arg(i, 4, 10, QLatin1Char('0')));
    }
    // yahoo_chart with that Parallel=, at the simulator.
    void Use(int parallel) {
        QString text = chart;
        text.replace(QStringLiteral("Parallel=4"), QStringLiteral("Parallel=%1").arg(parallel));
        Write(QStringLiteral("sources/yahoo_chart.ini"), text);
        Write(QStringLiteral("Settings.ini"),
              QStringLiteral("[Services]\nUs=yahoo_chart\n[Hosts]\nyahoo_chart=http://") +
                  market.Authority() + QStringLiteral("\n"));
    }
    void Write(const QString& name, const QString& text) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(text.toUtf8());
    }

    QTemporaryDir dir;
    MarketSimulator market;
    WatchList list;
    QString chart;
    std::string error;
};

ChartSetup* setup = nullptr;

void BM_ChartParallel(benchmark::State& state) {
    if (!setup)
        setup = new ChartSetup;
    if (!setup->error.empty()) {
        state.SkipWithError(setup->error.c_str());
        return;
    }
    setup->Use(int(state.range(0)));
    for (auto _ : state) {
        QuoteUpdateRun(&setup->list);
        if (setup->list.statusText != QStringLiteral("Update beendet.")) {
            state.SkipWithError("the update did not end with \"Update beendet.\"");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kSecurities);
}
BENCHMARK(BM_ChartParallel)->Arg(1)->Arg(4)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int kAnswers = 10000;

// A chart answer as the service (and the simulator) writes it.
QString ChartAnswer(int i) {
    const QString symbol = QStringLiteral("J%1.DE").arg(i, 5, 10, QLatin1Char('0'));
    const double price = 10.0 + (i % 9000) * 0.37;
    const QString p = QString::number(price, 'f', 2);
    const QString prev = QString::number(price - 0.45 + (i % 7) * 0.15, 'f', 2);
    return QStringLiteral(
               "{\"chart\":{\"result\":[{\"meta\":{\"currency\":\"EUR\",\"symbol\":\"%1\","
               "\"exchangeName\":\"GER\",\"instrumentType\":\"EQUITY\",\"regularMarketTime\":%2,"
               "\"gmtoffset\":3600,\"timezone\":\"CET\",\"regularMarketPrice\":%3,"
               "\"regularMarketDayHigh\":%4,\"regularMarketDayLow\":%5,\"regularMarketVolume\":%6,"
               "\"chartPreviousClose\":%7,\"previousClose\":%7,\"longName\":\"M\u00fcller & S\u00f6hne "
               "%8 AG\",\"shortName\":\"M\u00dcLLER & S\u00d6\"},\"timestamp\":[%2],\"indicators\":{"
               "\"quote\":[{\"open\":[%5],\"close\":[%3]}]}}],\"error\":null}}")
        .arg(symbol)
        .arg(1734789960 + i * 60)
        .arg(p, QString::number(price + 1.25, 'f', 2), QString::number(price - 0.5, 'f', 2))
        .arg(100000 + i * 7)
        .arg(prev)
        .arg(i);
}

class JsonSetup {
public:
    JsonSetup() {
        SetProgramDirectory(dir.path());
        QDir().mkpath(dir.filePath(QStringLiteral("sources")));
        QFile::copy(BinDir() + QStringLiteral("sources/yahoo_chart.ini"),
                    dir.filePath(QStringLiteral("sources/yahoo_chart.ini")));
        QString reason;
        if (!QuoteSource::Load(QStringLiteral("yahoo_chart"), source, reason)) {
            error = reason.toStdString();
            return;
        }
        QByteArray lines;
        for (int i = 0; i < kAnswers; ++i) {
            answers.append(ChartAnswer(i));
            asked.append(QStringLiteral("J%1.DE").arg(i, 5, 10, QLatin1Char('0')));
            list.FindOrAddStock(QStringLiteral("J%1.ETR").arg(i, 5, 10, QLatin1Char('0')));
            lines += answers.last().toUtf8() + '\n';
        }
        answersFile = dir.filePath(QStringLiteral("answers.json"));
        QFile f(answersFile);
        if (!f.open(QIODevice::WriteOnly) || f.write(lines) != lines.size())
            error = "the answers could not be written";
    }
    QTemporaryDir dir;
    QuoteSource source;
    QStringList answers, asked;
    QString answersFile;
    WatchList list;
    std::string error;
};

JsonSetup* jsonSetup = nullptr;

JsonSetup* TheJsonSetup(benchmark::State& state) {
    if (!jsonSetup)
        jsonSetup = new JsonSetup;
    if (!jsonSetup->error.empty()) {
        state.SkipWithError(jsonSetup->error.c_str());
        return nullptr;
    }
    return jsonSetup;
}

// Every answer as a quote run takes it: read into records, finished by
// [Convert], stored under the list's lock.
void BM_JsonAnswersStored(benchmark::State& state) {
    JsonSetup* s = TheJsonSetup(state);
    if (!s)
        return;
    PageScript script;
    qint64 stored = 0;
    for (auto _ : state) {
        stored = 0;
        for (int i = 0; i < kAnswers; ++i) {
            std::vector<SourceRecord> records;
            QString error;
            SourcePageRecords(s->source, script, s->answers[i], s->asked[i], records, error);
            QMutexLocker lock(&s->list.Mutex());
            s->list.StoreQuotes(records,
                                [&stored](const SourceRecord&, qsizetype index) { stored += index >= 0; });
        }
    }
    if (stored != kAnswers)
        state.SkipWithError("not every answer reached its entry");
    state.SetItemsProcessed(state.iterations() * kAnswers);
}
BENCHMARK(BM_JsonAnswersStored)->Unit(benchmark::kMillisecond)->UseRealTime();

// QJsonDocument parsing the same answers (from the text the fetch hands over), nothing else.
void BM_QJsonParseAnswers(benchmark::State& state) {
    JsonSetup* s = TheJsonSetup(state);
    if (!s)
        return;
    for (auto _ : state)
        for (int i = 0; i < kAnswers; ++i)
            benchmark::DoNotOptimize(QJsonDocument::fromJson(s->answers[i].toUtf8()));
    state.SetItemsProcessed(state.iterations() * kAnswers);
}
BENCHMARK(BM_QJsonParseAnswers)->Unit(benchmark::kMillisecond)->UseRealTime();

// Python's json and the same walk, timed by the script itself.
void BM_PythonJsonWalk(benchmark::State& state) {
    JsonSetup* s = TheJsonSetup(state);
    if (!s)
        return;
    for (auto _ : state) {
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral(TICKORA_SOURCE_DIR "/bench/floor/json_walk.py"), s->answersFile});
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            state.SkipWithError("json_walk.py failed (python3 is needed)");
            return;
        }
        const QStringList out = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char(' '));
        if (out.size() != 2 || out[1].trimmed().toInt() != kAnswers) {
            state.SkipWithError("json_walk.py did not find every price");
            return;
        }
        state.SetIterationTime(out[0].toDouble() / 1000.0);
    }
    state.SetItemsProcessed(state.iterations() * kAnswers);
}
BENCHMARK(BM_PythonJsonWalk)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

int main(int argc, char** argv) {
    return RunBenchmarks<QCoreApplication>(argc, argv, [] {
        delete setup;
        delete jsonSetup;
    });
}
