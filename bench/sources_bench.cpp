// A quote update of 300 securities through the shipped yahoo_chart source
// (one request per security) against the market simulator answering every
// request after 20 ms, as a distant server would: with Parallel=1 the requests
// go one after the other, with Parallel=4 four at a time, each worker on its
// own kept-alive connection. The ratio of the two is what Parallel= buys.
//
//   sources_bench --benchmark_filter=ChartParallel
#include "support/BenchMain.h"

#include "MarketSimulator.h"
#include "TestDirs.h"
#include "model/ProgramDirectory.h"
#include "model/WatchList.h"
#include "update/UpdateRuns.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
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

} // namespace

int main(int argc, char** argv) {
    return RunBenchmarks<QCoreApplication>(argc, argv, [] { delete setup; });
}
