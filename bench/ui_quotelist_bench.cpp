// The "Kurse" list of the main window, offscreen:
// - filling it from a watch list of 1,000 and 10,000 entries and painting one
//   screen of rows (linear filling shows as a ratio of about 10);
// - painting one screen alone (the same for any length of list: ratio about 1);
// - the longest time the GUI thread is blocked while the update of the
//   10,000-entry list runs (about 1,000 requests) and its finish notice
//   refills the list: a timer that fires on every turn of the event loop
//   measures the longest gap between two turns.
//
// The update goes to the market simulator through a small relay in this
// process that sends every answer at once (TCP_NODELAY) and asks the
// simulator on a fresh connection each time, so the run takes seconds.
//
//   ui_quotelist_bench --benchmark_counters_tabular=true
#include "support/BenchMain.h"

#include "MainDialog.h"
#include "MarketSimulator.h"
#include "QuoteListView.h"
#include "TestDirs.h"

#include "model/ProgramDirectory.h"
#include "model/StringTable.h"
#include "model/WatchList.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMutexLocker>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

// n positions as users group theirs: every 30 a heading, then securities of
// the three services (10 WKN page, 10 detail page, 9 US file).
void FillWatchList(WatchList& w, int n) {
    QMutexLocker lock(&w.Mutex());
    w.RemoveAllEntries();
    for (int i = 0; i < n; ++i) {
        const int block = i / 30, at = i % 30;
        if (at == 0)
            w.InsertCategory(QStringLiteral("Gruppe %1").arg(block), -1);
        else if (at <= 10)
            w.FindOrAddStock(QStringLiteral("%1.FSE").arg(100000 + block * 10 + at));
        else if (at <= 20)
            w.FindOrAddStock(QStringLiteral("D%1.ETR").arg(block * 10 + at - 10, 5, 10, QLatin1Char('0')));
        else
            w.FindOrAddStock(QStringLiteral("U%1.NAS").arg(block * 10 + at - 20, 5, 10, QLatin1Char('0')));
    }
}

class WindowSetup {
public:
    WindowSetup() : market({QStringLiteral("--time"), QString::number(MarketSimulator::FrozenTime)}) {
        if (!market.IsRunning()) {
            error = "tickora-market did not start (it is built beside this benchmark)";
            return;
        }
        const int marketPort = market.Port();
        const QString bin = BinDir();

        relay.set_tcp_nodelay(true);
        relay.set_keep_alive_max_count(100000);
        relay.Get(".*", [marketPort](const httplib::Request& req, httplib::Response& res) {
            httplib::Client client("127.0.0.1", marketPort);
            client.set_keep_alive(false);
            const httplib::Result r = client.Get(req.target);
            if (!r) {
                res.status = 502;
                return;
            }
            res.status = r->status;
            res.set_content(r->body, r->get_header_value("Content-Type"));
        });
        const int relayPort = relay.bind_to_any_port("127.0.0.1");
        relayThread = std::thread([this] { relay.listen_after_bind(); });
        while (!relay.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));

        SetProgramDirectory(dir.path());
        for (const QString& name : QDir(bin).entryList({QStringLiteral("*.tsd")}, QDir::Files))
            QFile::copy(bin + name, dir.filePath(name));
        QFile settings(dir.filePath(QStringLiteral("Settings.ini")));
        if (settings.open(QIODevice::WriteOnly))
            settings.write(QStringLiteral("[Hosts]\nYahooGerman=127.0.0.1:%1\nTeledata=127.0.0.1:%1\n"
                                          "YahooUs=127.0.0.1:%1\n")
                               .arg(relayPort)
                               .toUtf8());
        settings.close();
        QFile config(dir.filePath(QStringLiteral("Config.xml")));
        if (config.open(QIODevice::WriteOnly))
            config.write("<TickoraConfig><Stocks></Stocks><General><NewsName></NewsName><NewsURL></NewsURL>"
                         "<NewsTSD></NewsTSD></General></TickoraConfig>");
        config.close();

        window = std::make_unique<MainDialog>();
        window->show();
        QApplication::processEvents();
        list = window->findChild<QuoteListView*>(QStringLiteral("quoteList"));
        if (!list)
            error = "the main window has no quote list";
    }
    ~WindowSetup() {
        window.reset();
        relay.stop();
        if (relayThread.joinable())
            relayThread.join();
    }

    // One screen of the list's rows, painted as the window paints them.
    void PaintScreen() {
        QImage image(list->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        list->viewport()->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }

    QTemporaryDir dir;
    MarketSimulator market;
    httplib::Server relay;
    std::thread relayThread;
    std::unique_ptr<MainDialog> window;
    QuoteListView* list = nullptr;
    const char* error = nullptr;
};

WindowSetup* setup = nullptr;

WindowSetup& Setup() {
    if (!setup)
        setup = new WindowSetup;
    return *setup;
}

void BM_FillAndPaintQuoteList(benchmark::State& state) {
    WindowSetup& s = Setup();
    if (s.error) {
        state.SkipWithError(s.error);
        return;
    }
    FillWatchList(s.window->GetWatchList(), int(state.range(0)));
    for (auto _ : state) {
        s.window->OnTabChange(0); // the list is rebuilt from the watch list
        s.PaintScreen();
    }
    state.counters["rows"] = double(s.list->RowCount());
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_FillAndPaintQuoteList)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PaintOneScreen(benchmark::State& state) {
    WindowSetup& s = Setup();
    if (s.error) {
        state.SkipWithError(s.error);
        return;
    }
    FillWatchList(s.window->GetWatchList(), int(state.range(0)));
    s.window->OnTabChange(0);
    s.list->scrollTo(s.list->Rows().index(int(state.range(0)) / 2, 0));
    for (auto _ : state)
        s.PaintScreen();
    state.counters["rows"] = double(s.list->RowCount());
}
BENCHMARK(BM_PaintOneScreen)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The longest gap between two turns of the GUI thread's event loop from the
// Update command until the refilled list has been painted.
void BM_GuiBlockedDuringUpdate10000(benchmark::State& state) {
    WindowSetup& s = Setup();
    if (s.error) {
        state.SkipWithError(s.error);
        return;
    }
    FillWatchList(s.window->GetWatchList(), 10000);
    s.window->OnTabChange(0);
    double longestMs = 0, updateMs = 0;
    for (auto _ : state) {
        QElapsedTimer total, gap;
        qint64 longest = 0;
        QTimer tick;
        tick.setInterval(0);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longest = std::max(longest, gap.nsecsElapsed());
            gap.restart();
        });
        total.start();
        gap.start();
        tick.start();
        s.window->OnUpdate();
        const QString running = LoadText(IDS_UPDATE_RUNNING);
        while ((s.window->UpdateRunning(0) || s.window->StatusLine() == running) && total.elapsed() < 120000)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        s.PaintScreen();
        QApplication::processEvents();
        tick.stop();
        longest = std::max(longest, gap.nsecsElapsed());
        updateMs = double(total.elapsed());
        longestMs = double(longest) / 1e6;
        if (s.window->StatusLine() != LoadText(IDS_UPDATE_FINISHED)) {
            const std::string why = "the update ended with \"" + s.window->StatusLine().toStdString() + "\"";
            state.SkipWithError(why.c_str());
            return;
        }
        state.SetIterationTime(double(longest) / 1e9);
    }
    state.counters["longest_block_ms"] = longestMs;
    state.counters["update_ms"] = updateMs;
    state.counters["rows"] = double(s.list->RowCount());
}
BENCHMARK(BM_GuiBlockedDuringUpdate10000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

} // namespace

int main(int argc, char** argv) {
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return RunBenchmarks<QApplication>(argc, argv, [] { delete setup; });
}
