// Overlapping quote and news runs against a local server while the list is
// edited the way the window and its editor edit it (entries added, removed,
// moved, all removed, the news source changed), the window reading what it
// shows, and at the end the owner destroyed with runs still going. Built and
// run under ThreadSanitizer as well: it must pass there without a report.
#include "MessageRecorder.h"
#include "TestHttpServer.h"

#include "model/WatchList.h"
#include "update/UpdateRunner.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <random>
#include <thread>

namespace {

using namespace std::chrono_literals;

// What the window holds: the document and, destroyed first, its runner.
struct Owner {
    WatchList watchList;
    UpdateRunner runner{&watchList};
};

const QStringList Symbols{"111111.ETR", "222222.FSE", "333333.STU", "ABCD.ETR", "EFGH.FSE", "XYZ.NAS",
                          "UVW.TO",     "QQQ",        "444444.DUS", "IJKL.HAM", "MNO.NYS",  "RST"};

// The name a record leaves in an entry: the key the server was asked for.
QString ExpectedName(const QuoteEntry& e) {
    const QString asked = e.IsGermanExchange() && !e.HasWknSymbol() ? e.symbol : e.GetServiceSymbol();
    return QStringLiteral("Name ") + asked;
}

// Every entry holds either nothing or its own figures, never another's. The
// caller holds the lock.
void ExpectConsistentLocked(const WatchList& w) {
    for (const QuoteEntry* e : w.entries) {
        if (e->IsCategory() || e->Quote().name.isEmpty())
            continue;
        EXPECT_EQ(e->Quote().name, ExpectedName(*e)) << e->symbol.toStdString();
        EXPECT_EQ(e->Quote().price, QStringLiteral("1.5"));
    }
    for (const NewsItem* n : w.newsItems)
        EXPECT_TRUE(n->title.startsWith(QStringLiteral("Titel "))) << n->title.toStdString();
}

void ExpectConsistent(WatchList& w) {
    QMutexLocker lock(&w.Mutex());
    ExpectConsistentLocked(w);
}

TEST(UpdateStressTest, OverlappingRunsEditsAndAClose) {
    UpdateTestSite site;
    ASSERT_TRUE(site.Started());
    MessageRecorder messages;
    NoticeCounter window;
    auto owner = std::make_unique<Owner>();
    WatchList& w = owner->watchList;
    {
        QMutexLocker lock(&w.Mutex());
        w.notifyWindow = &window;
        w.newsTsd = QStringLiteral("news.tsd");
        w.newsUrl = site.server.Url(QStringLiteral("/news"));
        for (int i = 0; i < 40; ++i)
            w.FindOrAddStock(Symbols[i % Symbols.size()] +
                             (i < Symbols.size() ? QString() : QString::number(i)));
    }

    std::mt19937 random(12345);
    int started = 0;
    const auto deadline = std::chrono::steady_clock::now() + 4s;
    for (int step = 0; step < 4000 && std::chrono::steady_clock::now() < deadline; ++step) {
        const int what = int(random() % 100);
        if (what < 3) {
            owner->runner.StartQuoteUpdate();
            ++started;
        } else if (what < 5) {
            owner->runner.StartNewsUpdate();
            ++started;
        } else {
            // The editor, the news source dialog and the window, on this thread.
            QMutexLocker lock(&w.Mutex());
            const qsizetype n = w.entries.size();
            if (what < 40) {
                w.FindOrAddStock(Symbols[random() % Symbols.size()]);
            } else if (what < 50) {
                w.InsertCategory(QStringLiteral("Rubrik"), n ? qsizetype(random() % n) : -1);
            } else if (what < 65 && n > 0) {
                w.RemoveEntry(qsizetype(random() % n));
            } else if (what < 80 && n > 1) {
                w.ExchangeEntries(qsizetype(random() % n), qsizetype(random() % n));
            } else if (what < 81) {
                w.RemoveAllEntries();
            } else if (what < 83) {
                w.newsUrl = what == 81 ? QString() : site.server.Url(QStringLiteral("/news"));
            } else {
                // Drawing the list while runs store: every row shows its own
                // figures or none, never half of another's.
                ExpectConsistentLocked(w);
                (void)w.statusText.size();
            }
        }
        QCoreApplication::processEvents();
        if (step % 16 == 0)
            std::this_thread::sleep_for(1ms);
    }
    EXPECT_GT(started, 20);

    // A quiet moment: the runs end by themselves and leave consistent figures.
    for (int i = 0; i < 6000 && owner->runner.IsRunning(); ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_FALSE(owner->runner.IsRunning());
    QCoreApplication::processEvents();
    EXPECT_EQ(window.notices.load(), started);
    ExpectConsistent(w);

    // The close: runs still going when the owner goes away. Those that end
    // before the cancel post their notice; the cancelled ones post nothing.
    // A slow US page keeps the quote runs in a transfer that the close aborts.
    const int before = window.notices.load();
    {
        QMutexLocker lock(&w.Mutex());
        w.FindOrAddStock(QStringLiteral("STALL"));
    }
    for (int i = 0; i < 6; ++i) {
        owner->runner.StartQuoteUpdate();
        owner->runner.StartNewsUpdate();
    }
    for (int i = 0; i < 3000 && site.stalled.load() == 0; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_GT(site.stalled.load(), 0);
    const auto closing = std::chrono::steady_clock::now();
    owner.reset();
    // Well before the stalled page would end by itself, with room for a
    // loaded machine (a cancel is seen within about a second).
    EXPECT_LT(std::chrono::steady_clock::now() - closing, 8s);
    QCoreApplication::processEvents();
    // At most the news runs got through before the close.
    EXPECT_LE(window.notices.load() - before, 6);
    EXPECT_EQ(messages.Count(), 0) << messages.Texts().join(QLatin1Char('|')).toStdString();
}

} // namespace
