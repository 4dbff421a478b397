// How a run ends, as a value: the outcome of the quote and news runs for each
// way they can end, and the update session that starts them, receives their
// notices and tells each outcome with what it gathered around the run.
#include "MessageRecorder.h"
#include "TestHttpServer.h"
#include "WaitFor.h"

#include "model/StringTable.h"
#include "model/WatchList.h"
#include "update/UpdateRuns.h"
#include "update/UpdateSession.h"

#include <QMutexLocker>
#include <gtest/gtest.h>

namespace {

using Status = RunOutcome::Status;

// Keeps the order of the missed quotes and drops their reasons, so that one comparison covers the
// whole list.
QStringList Symbols(const QList<MissedQuote>& missed) {
    QStringList symbols;
    for (const MissedQuote& m : missed)
        symbols.append(m.symbol);
    return symbols;
}

// Every test gets its own server and empty list. The list is declared last and so goes first,
// before the server it was filled from.
class OutcomeTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test's body, so no run starts without its
    // server.
    void SetUp() override { ASSERT_TRUE(site.Started()); }
    // Replaces the whole list. A "-" becomes a heading; any other text is added as a security, and
    // a repeated one would stay a single entry.
    void List(const QStringList& symbols) {
        w.RemoveAllEntries();
        for (const QString& s : symbols) {
            if (s == "-")
                w.InsertCategory(QStringLiteral("Rubrik"), -1);
            else
                w.FindOrAddStock(s);
        }
    }

    UpdateTestSite site;
    MessageRecorder messages;
    WatchList w;
};

TEST_F(OutcomeTest, TheQuoteRunSaysHowItEnded) {
    struct Case {
        const char* what;
        QStringList list;
        Status status;
        bool requested;
        bool pageRead;
        QStringList missed;
        int text; // the status line's text
    };
    // In the second case ABCD.ETR is read and only FAIL404.NAS is missed, so pageRead stays true
    // although the run failed. In the third the connection is lost at 901000.ETR, and XYZ.NAS
    // counts as missed without having been asked. In the last, a heading and a Prague-style code
    // that is neither German nor US leave no request to send, which still counts as finished.
    const Case cases[] = {
        {"every service answered",
         {"ABCD.ETR", "XYZ.NAS"},
         Status::Finished,
         true,
         true,
         {},
         IDS_UPDATE_FINISHED},
        {"one service answered, one with a status",
         {"ABCD.ETR", "FAIL404.NAS"},
         Status::HttpStatusError,
         true,
         true,
         {"FAIL404.NAS"},
         IDS_NO_CONNECTION},
        {"a lost connection skips the later services",
         {"901000.ETR", "XYZ.NAS"},
         Status::NoConnection,
         true,
         false,
         {"901000.ETR", "XYZ.NAS"},
         IDS_NO_CONNECTION},
        {"nothing to ask", {"-", "ABC.PSE"}, Status::Finished, false, false, {}, IDS_UPDATE_FINISHED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        List(c.list);
        const RunOutcome outcome = QuoteUpdate(&w);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.requested, c.requested);
        EXPECT_EQ(outcome.pageRead, c.pageRead);
        EXPECT_EQ(outcome.Failed(), c.status != Status::Finished);
        EXPECT_EQ(Symbols(outcome.missed), c.missed);
        // A refused page and a lost connection show the same status line, so only outcome.status
        // tells them apart.
        EXPECT_EQ(w.statusText, LoadText(c.text));
    }
    // The reason of a missed security is a sentence of its own, not a piece of a message.
    List({"FAIL404.NAS"});
    const RunOutcome refused = QuoteUpdate(&w);
    ASSERT_EQ(refused.missed.size(), 1);
    EXPECT_EQ(refused.missed[0].reason, QStringLiteral("Der Kursdienst antwortete mit dem Status 404."));
    // Unlike the second case above, no other service answered here, so no page was read at all.
    EXPECT_FALSE(refused.pageRead);

    // Set before the run begins, so the run has to notice it without any help from timing.
    const std::atomic<bool> cancel{true};
    List({"ABCD.ETR"});
    EXPECT_EQ(QuoteUpdate(&w, &cancel).status, Status::Cancelled);
}

TEST_F(OutcomeTest, TheNewsRunSaysHowItEnded) {
    TestHttpServer feeds;
    // The answer itself succeeds, but the XML breaks off inside a closing tag. That separates
    // Unreadable from HttpStatusError.
    feeds.Get("/broken", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><item><title>a</ti",
                        "text/xml");
    });
    ASSERT_TRUE(feeds.Start());
    struct Case {
        const char* what;
        QString url;
        QString script;
        Status status;
        bool requested;
    };
    const Case cases[] = {
        {"headlines read", site.server.Url(QStringLiteral("/news")), QStringLiteral("news.tsd"),
         Status::Finished, true},
        {"answered with a status", site.server.Url(QStringLiteral("/news-404")), QStringLiteral("news.tsd"),
         Status::HttpStatusError, true},
        {"a feed that cannot be read", feeds.Url(QStringLiteral("/broken")), QString(), Status::Unreadable,
         true},
        {"no news source", QString(), QString(), Status::Finished, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The run takes its source from the list, so address and script are set before each call.
        // An empty address means no request and a finished run.
        w.newsUrl = c.url;
        w.newsTsd = c.script;
        const RunOutcome outcome = NewsUpdate(&w);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.requested, c.requested);
        EXPECT_EQ(outcome.Failed(), c.status != Status::Finished);
    }
}

TEST_F(OutcomeTest, TheSessionTellsEachRunWithItsAlertsAndEndsTheNoticesWhenStopped) {
    // One symbol brings a price and the other fails, so a single outcome has to carry both an
    // alert and a missed quote.
    List({"ABCD.ETR", "FAIL404.NAS"});
    StockData data;
    data.alerts.above = 1.0; // the site's price is 1,5
    // The symbol is already listed, so FindOrAddStock only returns its index here. The limit of
    // 1.0 lies below the price of 1.5, so the first stored price fires the alert.
    w.entries[w.FindOrAddStock(QStringLiteral("ABCD.ETR"))]->SetStockData(data);
    w.newsUrl = site.server.Url(QStringLiteral("/news"));
    w.newsTsd = QStringLiteral("news.tsd");

    UpdateSession session(&w);
    EXPECT_EQ(w.notifyWindow.data(), &session);
    QList<RunOutcome> told;
    QObject::connect(&session, &UpdateSession::Finished, [&told](const RunOutcome& o) { told.append(o); });
    ASSERT_TRUE(session.Start(UpdateSession::Quotes, UpdateSession::Trigger::Manual));
    EXPECT_TRUE(session.Watched(UpdateSession::Quotes));
    // Start does not wait for the run. The outcome comes through the Finished signal, and until
    // then the tab counts as watched.
    ASSERT_TRUE(WaitFor([&] { return !told.isEmpty(); }));
    // A reference into told holds only until the list grows, so it is read in full before the next
    // run.
    const RunOutcome& quotes = told.first();
    EXPECT_EQ(quotes.tab, UpdateSession::Quotes);
    EXPECT_FALSE(quotes.automatic);
    EXPECT_TRUE(quotes.runEnded);
    EXPECT_EQ(quotes.status, Status::HttpStatusError);
    EXPECT_EQ(quotes.statusText, LoadText(IDS_NO_CONNECTION));
    EXPECT_EQ(Symbols(quotes.missed), QStringList{"FAIL404.NAS"});
    // Fatal, since the next line reads element 0.
    ASSERT_EQ(quotes.alerts.size(), 1);
    EXPECT_EQ(quotes.alerts[0].symbol, QStringLiteral("ABCD.ETR"));
    EXPECT_TRUE(w.firedAlerts.isEmpty()); // taken by the outcome
    EXPECT_FALSE(session.Watched(UpdateSession::Quotes));

    // The terminal's way: one run, waited for.
    const RunOutcome news = session.RunOnce(UpdateSession::News);
    EXPECT_EQ(news.tab, UpdateSession::News);
    EXPECT_EQ(news.status, Status::Finished);
    EXPECT_EQ(w.newsItems.size(), 3);

    // Stopping is final: the list lets go of the session, Start answers false, and RunOnce answers
    // Cancelled instead of waiting for a run.
    session.Stop();
    EXPECT_TRUE(w.notifyWindow.isNull());
    EXPECT_FALSE(session.Start(UpdateSession::Quotes, UpdateSession::Trigger::Manual));
    EXPECT_EQ(session.RunOnce(UpdateSession::Quotes).status, Status::Cancelled);
}

} // namespace
