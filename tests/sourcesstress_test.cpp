// Quote runs through a source file with Parallel=4 (four workers storing at
// once) overlapping each other and the edits of the window, then the owner
// destroyed while workers are in a transfer. Built and run under
// ThreadSanitizer as well: it must pass there without a report.
#include "MessageRecorder.h"
#include "TestHttpServer.h"

#include "model/WatchList.h"
#include "update/UpdateRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutexLocker>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <random>
#include <thread>

namespace {

using namespace std::chrono_literals;

struct Owner {
    WatchList watchList;
    UpdateRunner runner{&watchList};
};

TEST(SourcesStressTest, ParallelWorkersEditsAndAClose) {
    MessageRecorder messages;
    TempProgramDir dir(true);
    TestHttpServer server;
    std::atomic<int> stalled{0};
    server.Get("/q/.*", [&](const httplib::Request& req, httplib::Response& res) {
        const std::string symbol = req.path.substr(3);
        if (symbol == "STALL") {
            ++stalled;
            server.Wait(10s);
        }
        res.set_content("{\"s\":\"" + symbol + "\",\"n\":\"Name " + symbol + "\",\"p\":1.5}",
                        "application/json");
    });
    ASSERT_TRUE(server.Start());
    QDir().mkpath(dir.File(QStringLiteral("sources")));
    dir.Write(QStringLiteral("sources/local.ini"), "[Source]\nUrl=http://x.invalid/q/{symbol}\nFormat=json\n"
                                                   "Parallel=4\n[Fields]\nkey=s\nname=n\nprice=p\n");
    dir.Write(QStringLiteral("Settings.ini"), ("[Services]\nUs=local\n[Hosts]\nlocal=" + server.Authority() +
                                               "\n[Net]\nStallTimeoutSeconds=30\n")
                                                  .toUtf8());

    NoticeCounter window;
    auto owner = std::make_unique<Owner>();
    WatchList& w = owner->watchList;
    {
        QMutexLocker lock(&w.Mutex());
        w.notifyWindow = &window;
        for (int i = 0; i < 30; ++i)
            w.FindOrAddStock(QStringLiteral("S%1").arg(i));
    }
    std::mt19937 random(4711);
    int started = 0;
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    for (int step = 0; step < 3000 && std::chrono::steady_clock::now() < deadline; ++step) {
        const int what = int(random() % 100);
        if (what < 3) {
            owner->runner.StartQuoteUpdate();
            ++started;
        } else {
            QMutexLocker lock(&w.Mutex());
            const qsizetype n = w.entries.size();
            if (what < 40)
                w.FindOrAddStock(QStringLiteral("S%1").arg(random() % 60));
            else if (what < 60 && n > 0)
                w.RemoveEntry(qsizetype(random() % n));
            else if (what < 75 && n > 1)
                w.ExchangeEntries(qsizetype(random() % n), qsizetype(random() % n));
            else
                for (const QuoteEntry* e : w.entries) {
                    if (!e->Quote().name.isEmpty()) {
                        EXPECT_EQ(e->Quote().name, QStringLiteral("Name ") + e->symbol);
                    }
                }
        }
        QCoreApplication::processEvents();
        if (step % 16 == 0)
            std::this_thread::sleep_for(1ms);
    }
    EXPECT_GT(started, 10);
    for (int i = 0; i < 6000 && owner->runner.IsRunning(); ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_FALSE(owner->runner.IsRunning());
    QCoreApplication::processEvents();
    EXPECT_EQ(window.notices.load(), started);
    {
        QMutexLocker lock(&w.Mutex());
        for (const QuoteEntry* e : w.entries) {
            if (!e->Quote().name.isEmpty()) {
                EXPECT_EQ(e->Quote().price, QStringLiteral("1.50"));
            }
        }
    }

    // The close while a worker waits for a page that does not come.
    {
        QMutexLocker lock(&w.Mutex());
        w.FindOrAddStock(QStringLiteral("STALL"));
    }
    for (int i = 0; i < 3; ++i)
        owner->runner.StartQuoteUpdate();
    for (int i = 0; i < 3000 && stalled.load() == 0; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_GT(stalled.load(), 0);
    const auto closing = std::chrono::steady_clock::now();
    owner.reset();
    // Well before the stalled page would end by itself, with room for a
    // loaded machine (a cancel is seen within about a second).
    EXPECT_LT(std::chrono::steady_clock::now() - closing, 8s);
    EXPECT_EQ(messages.Count(), 0) << messages.Texts().join(QLatin1Char('|')).toStdString();
}

} // namespace
