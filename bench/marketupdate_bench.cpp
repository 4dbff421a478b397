// A whole quote update of a 3,000-entry list against the market simulator on
// loopback, next to the floor of its fetching: one curl process that fetches
// the same addresses in the same order over one kept-alive connection. The
// ratio of the two is the cost of our side (the fetcher, the page scripts,
// storing the records, the lock).
//
// The list is laid out as users group theirs: every 30 positions a heading,
// 10 securities on the WKN page, 10 on the detail page and 9 on the US file,
// so the run makes 300 requests of about ten symbols each. The addresses for
// curl are those the simulator logged for a first run.
//
// The same pair once more against a replay of the simulator's pages, served
// from this process with every answer sent at once (TCP_NODELAY), so that the
// ratio shows our side even while the simulator itself holds answers back.
//
//   marketupdate_bench --benchmark_counters_tabular=true
#include "support/BenchMain.h"

#include "MarketSimulator.h"
#include "TestDirs.h"
#include "model/ProgramDirectory.h"
#include "model/WatchList.h"
#include "update/UpdateRuns.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kEntries = 3000;

// The simulator on free ports, a program directory pointing at it, the list,
// the addresses of one run and the replay of their pages.
class UpdateSetup {
public:
    UpdateSetup()
        : market({QStringLiteral("--time"), QString::number(MarketSimulator::FrozenTime),
                  QStringLiteral("--log"), work.filePath(QStringLiteral("market.log"))}) {
        if (!market.IsRunning()) {
            error = "tickora-market did not start (it is built beside this benchmark)";
            return;
        }
        marketPort = market.Port();
        const QString bin = BinDir();

        SetProgramDirectory(dir.path());
        for (const QString& name : QDir(bin).entryList({QStringLiteral("*.tsd")}, QDir::Files))
            QFile::copy(bin + name, dir.filePath(name));
        UsePort(marketPort);

        for (int block = 0; block < kEntries / 30; ++block) {
            list.InsertCategory(QStringLiteral("Gruppe %1").arg(block), -1);
            for (int i = 0; i < 10; ++i)
                list.FindOrAddStock(QStringLiteral("%1.FSE").arg(100000 + block * 10 + i));
            for (int i = 0; i < 10; ++i)
                list.FindOrAddStock(QStringLiteral("D%1.ETR").arg(block * 10 + i, 4, 10, QLatin1Char('0')));
            for (int i = 0; i < 9; ++i)
                list.FindOrAddStock(QStringLiteral("U%1.NAS").arg(block * 10 + i, 4, 10, QLatin1Char('0')));
        }

        // The first run warms the simulator up; its log gives the addresses.
        QuoteUpdateRun(&list);
        if (list.statusText != QStringLiteral("Update beendet.")) {
            error = "the first update did not end with \"Update beendet.\"";
            return;
        }
        QFile log(work.filePath(QStringLiteral("market.log")));
        if (!log.open(QIODevice::ReadOnly))
            return;
        for (const QByteArray& entry : log.readAll().split('\n')) {
            const QList<QByteArray> fields = entry.split('\t');
            if (fields.size() >= 2)
                targets.push_back(fields[1].toStdString());
        }
        curlConfig = CurlConfig(marketPort, QStringLiteral("market.cfg"));
        StartReplay();
    }

    ~UpdateSetup() {
        replay.stop();
        if (replayThread.joinable())
            replayThread.join();
    }

    // Points the three quote services at a port of 127.0.0.1.
    void UsePort(int port) const {
        QFile settings(dir.filePath(QStringLiteral("Settings.ini")));
        if (settings.open(QIODevice::WriteOnly | QIODevice::Truncate))
            settings.write(
                QStringLiteral(
                    "[Hosts]\nYahooGerman=127.0.0.1:%1\nTeledata=127.0.0.1:%1\nYahooUs=127.0.0.1:%1\n")
                    .arg(port)
                    .toUtf8());
    }

    QTemporaryDir dir;
    QTemporaryDir work;
    MarketSimulator market; // after work: its log is written there
    int marketPort = 0;
    int replayPort = 0;
    WatchList list;
    std::vector<std::string> targets;
    QString curlConfig;
    QString replayCurlConfig;
    const char* error = nullptr;

private:
    // A curl configuration that fetches every target from the port, in order.
    QString CurlConfig(int port, const QString& name) const {
        QByteArray config = "silent\nshow-error\ngloboff\n";
        for (const std::string& target : targets)
            config += "url = \"http://127.0.0.1:" + QByteArray::number(port) +
                      QByteArray::fromStdString(target) + "\"\noutput = \"/dev/null\"\n";
        QFile f(work.filePath(name));
        if (!f.open(QIODevice::WriteOnly))
            return {};
        f.write(config);
        return f.fileName();
    }

    // Takes every page once more, each on a connection of its own (which is
    // not held up), and serves them from here.
    void StartReplay() {
        for (const std::string& target : targets) {
            httplib::Client client("127.0.0.1", marketPort);
            client.set_keep_alive(false);
            const httplib::Result res = client.Get(target);
            if (!res || res->status != 200) {
                error = "the simulator did not serve a page again";
                return;
            }
            pages[target] = {res->body, res->get_header_value("Content-Type")};
        }
        replay.set_tcp_nodelay(true);
        replay.set_keep_alive_max_count(100000);
        replay.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
            const auto it = pages.find(req.target);
            if (it == pages.end()) {
                res.status = 404;
                return;
            }
            res.set_content(it->second.first, it->second.second);
        });
        replayPort = replay.bind_to_any_port("127.0.0.1");
        replayThread = std::thread([this] { replay.listen_after_bind(); });
        while (!replay.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        replayCurlConfig = CurlConfig(replayPort, QStringLiteral("replay.cfg"));
    }

    std::map<std::string, std::pair<std::string, std::string>> pages;
    httplib::Server replay;
    std::thread replayThread;
};

UpdateSetup* setup = nullptr; // made on first use, ended in main after the benchmarks

UpdateSetup& Setup() {
    if (!setup)
        setup = new UpdateSetup;
    return *setup;
}

void Update(benchmark::State& state, bool fromReplay) {
    UpdateSetup& s = Setup();
    if (s.error) {
        state.SkipWithError(s.error);
        return;
    }
    s.UsePort(fromReplay ? s.replayPort : s.marketPort);
    for (auto _ : state)
        QuoteUpdateRun(&s.list);
    if (s.list.statusText != QStringLiteral("Update beendet."))
        state.SkipWithError("the update did not end with \"Update beendet.\"");
    state.counters["requests"] = double(s.targets.size());
    state.counters["entries"] = double(s.list.entries.size());
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(s.targets.size()));
}

void Curl(benchmark::State& state, bool fromReplay) {
    UpdateSetup& s = Setup();
    const QString config = fromReplay ? s.replayCurlConfig : s.curlConfig;
    if (s.error || config.isEmpty()) {
        state.SkipWithError(s.error ? s.error : "no addresses");
        return;
    }
    for (auto _ : state) {
        QProcess curlProcess;
        curlProcess.start(QStringLiteral("curl"), {QStringLiteral("-K"), config});
        if (!curlProcess.waitForFinished(120000) || curlProcess.exitCode() != 0) {
            state.SkipWithError("curl failed (is it installed?)");
            return;
        }
    }
    state.counters["requests"] = double(s.targets.size());
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(s.targets.size()));
}

// One iteration against the simulator: a run makes 300 requests, and while it
// holds each answer back for about 40 ms that is 13 s.
void BM_MarketUpdate3000(benchmark::State& state) {
    Update(state, false);
}
BENCHMARK(BM_MarketUpdate3000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_MarketCurl3000(benchmark::State& state) {
    Curl(state, false);
}
BENCHMARK(BM_MarketCurl3000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_ReplayUpdate3000(benchmark::State& state) {
    Update(state, true);
}
BENCHMARK(BM_ReplayUpdate3000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_ReplayCurl3000(benchmark::State& state) {
    Curl(state, true);
}
BENCHMARK(BM_ReplayCurl3000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    return RunBenchmarks<QCoreApplication>(argc, argv, [] { delete setup; });
}
