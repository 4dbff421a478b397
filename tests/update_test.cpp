// The quote and news update runs against a local server: the requests as the
// server receives them, batches, the run status across the services, records
// into entries, headlines, status texts, the finish notice, and a close
// during a run.
#include "MessageRecorder.h"
#include "TestHttpServer.h"

#include "model/StringTable.h"
#include "model/WatchList.h"
#include "update/UpdateRunner.h"
#include "update/UpdateRuns.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

// The fixed head of each service's request; the symbols follow it. The tests compare whole
// targets, so a change to a path, a parameter or their order shows up as a failure.
const QString WknBase = QStringLiteral("/q?&d=t&s=");
const QString DetailBase = QStringLiteral("/dab/channel/detailanz_main.html?");
const QString UsBase = QStringLiteral("/d/quotes.csv?e=.csv&f=sl1d1t1c1ohgv&s=");

// Each test gets a fresh fixture. The members are destroyed from the last to the first, so the
// list goes before the window it posts to and before the server it asks.
class UpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT in SetUp keeps the test body from running, so no test goes on with a
        // server that did not start.
        ASSERT_TRUE(site.Started());
        w.notifyWindow = &window;
    }
    void TearDown() override {
        // Runs can work on another thread, so the pointer is cleared under the list's lock, and
        // while the window still exists.
        QMutexLocker lock(&w.Mutex());
        w.notifyWindow = nullptr;
    }
    void Add(const QStringList& symbols) {
        for (const QString& s : symbols)
            w.FindOrAddStock(s);
    }
    // Delivers the posted notices.
    int Notices() {
        // Posted events stay in the queue until they are processed here. The count is a running
        // total for the test, not the number since the last call.
        QCoreApplication::processEvents();
        return window.notices.load();
    }
    QStringList Targets() const { return site.server.Targets(); }
    // Compares with the symbol as the list stores it, in upper case and with its exchange suffix.
    // The callers dereference the result at once, so they may ask only for symbols that they
    // added.
    const QuoteEntry* Entry(const QString& symbol) {
        for (const QuoteEntry* e : w.entries)
            if (e->symbol == symbol)
                return e;
        return nullptr;
    }

    UpdateTestSite site;
    MessageRecorder messages;
    NoticeCounter window;
    WatchList w;
};

TEST_F(UpdateTest, TheThreeExampleRequestsArriveExactlyAsWritten) {
    // Each service picks its own entries in list order. 111111.ETR, 222222.FSE and 333333.STU have
    // a WKN and go out as .DE, .F and .SG; ABCD.ETR and EFGH.FSE have none and go to the detail
    // page under their own symbols; XYZ.NAS loses its suffix, while UVW.TO keeps it.
    Add({"111111.ETR", "ABCD.ETR", "XYZ.NAS", "222222.FSE", "EFGH.FSE", "333333.STU", "UVW.TO"});
    // The heading goes in after position 0, between two securities. It must neither appear in a
    // request nor receive figures.
    w.InsertCategory(QStringLiteral("Aktien"), 0);
    EXPECT_EQ(QuoteUpdateRun(&w), 0);
    EXPECT_EQ(Targets(),
              QStringList({WknBase + "111111.DE+222222.F+333333.SG",
                           DetailBase + "&set+ABCD.ETR=on&set+EFGH.FSE=on", UsBase + "XYZ+UVW.TO"}));
    EXPECT_EQ(messages.Count(), 0);
    EXPECT_EQ(w.statusText, LoadText(IDS_UPDATE_FINISHED));
    for (const QuoteEntry* e : w.entries) {
        if (e->IsCategory()) {
            EXPECT_TRUE(e->Quote().name.isEmpty());
            continue;
        }
        // The key came back as asked (service symbol or symbol); the price was finished.
        const QString asked = e->IsGermanExchange() && !e->HasWknSymbol() ? e->symbol : e->GetServiceSymbol();
        EXPECT_EQ(e->Quote().name, QStringLiteral("Name ") + asked) << e->symbol.toStdString();
        EXPECT_EQ(e->Quote().price, QStringLiteral("1.5"));
    }
    EXPECT_EQ(Notices(), 1);
}

TEST_F(UpdateTest, BatchesCoverThirtyPositions) {
    struct Case {
        const char* what;
        QStringList list; // "-" is a category
        QStringList targets;
    };
    QStringList thirtyOne, categoriesUsePositions, germanThenUs;
    QStringList first30;
    // A batch spans 30 positions, here 0 to 29, so S30, the 31st entry, is the first one of the
    // second batch.
    for (int i = 0; i < 31; ++i) {
        thirtyOne << QStringLiteral("S%1").arg(i);
        if (i < 30)
            first30 << QStringLiteral("S%1").arg(i);
    }
    // Positions 0 to 28 are securities, 29 is the category and 30 is LAST. The first request
    // therefore carries 29 symbols, and LAST goes out alone although a 30th symbol would have
    // fitted.
    for (int i = 0; i < 29; ++i)
        categoriesUsePositions << QStringLiteral("U%1").arg(i);
    categoriesUsePositions << "-"
                           << "LAST";
    // The German entries fill positions 0 to 29 and ONE.NAS stands at 30. The first batch holds
    // nothing for the US service and the second nothing for the German ones, so two requests go
    // out in all.
    for (int i = 0; i < 30; ++i)
        germanThenUs << QStringLiteral("%1.ETR").arg(100001 + i);
    germanThenUs << "ONE.NAS";
    QStringList wkn30;
    for (int i = 0; i < 30; ++i)
        wkn30 << QStringLiteral("%1.DE").arg(100001 + i);
    const Case cases[] = {
        {"31 entries: two requests, the second for position 30 alone",
         thirtyOne,
         {UsBase + first30.join('+'), UsBase + "S30"}},
        {"a category uses up a position",
         categoriesUsePositions,
         {UsBase + categoriesUsePositions.mid(0, 29).join('+'), UsBase + "LAST"}},
        {"a batch without candidates makes no request",
         germanThenUs,
         {WknBase + wkn30.join('+'), UsBase + "ONE"}},
        {"only categories and unserved exchanges", {"-", "ABC.PSE", "DEF.MSX", "-"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share the fixture's list and server, so the entries, the logged requests and
        // the text are cleared before each run.
        w.RemoveAllEntries();
        for (const QString& s : c.list) {
            if (s == "-")
                w.InsertCategory(QStringLiteral("Rubrik"), -1);
            else
                w.FindOrAddStock(s);
        }
        site.server.ClearRequests();
        w.statusText.clear();
        QuoteUpdateRun(&w);
        EXPECT_EQ(Targets(), c.targets);
        EXPECT_EQ(w.statusText, LoadText(IDS_UPDATE_FINISHED));
        // Both sides are truth values: a price is missing exactly when the entry is a category or
        // the case makes no request at all.
        for (const QuoteEntry* e : w.entries)
            EXPECT_EQ(e->Quote().price.isEmpty(), e->IsCategory() || c.targets.isEmpty())
                << e->symbol.toStdString();
    }
    EXPECT_EQ(messages.Count(), 0);
}

TEST_F(UpdateTest, SymbolsThatAreNotPlainArriveEncoded) {
    // An imported list can hold anything; FindOrAddStock upper-cases it.
    Add({"A&B #1", "X+Y=Z", "ÄRGER?.ETR"});
    QuoteUpdateRun(&w);
    // A bare plus separates the symbols, so the plus inside X+Y=Z must go out as %2B or it would
    // read as two symbols. The letter Ä becomes the single Latin-1 byte %C4, not the two bytes of
    // UTF-8.
    EXPECT_EQ(Targets(),
              QStringList({DetailBase + "&set+%C4RGER%3F.ETR=on", UsBase + "A%26B%20%231+X%2BY%3DZ"}));
    // The server read the symbols back, so their records found their entries.
    EXPECT_EQ(Entry("A&B #1")->Quote().name, QStringLiteral("Name A&B #1"));
    EXPECT_EQ(Entry("X+Y=Z")->Quote().name, QStringLiteral("Name X+Y=Z"));
    EXPECT_EQ(Entry("ÄRGER?.ETR")->Quote().name, QStringLiteral("Name ÄRGER?.ETR"));
}

TEST_F(UpdateTest, RunStatusDecidesTheLaterServicesAndTheText) {
    // 901000.ETR and S1 to S29 fill positions 0 to 29, so 111111.ETR and ABCD.ETR fall into the
    // second batch. The failure thus hits the first WKN request, and a good one follows it.
    QStringList laterBatchOk;
    laterBatchOk << "901000.ETR";
    for (int i = 1; i < 30; ++i)
        laterBatchOk << QStringLiteral("S%1").arg(i);
    laterBatchOk << "111111.ETR"
                 << "ABCD.ETR";
    struct Case {
        const char* what;
        QStringList list;
        int requests;
        QStringList filled;
        bool finished;
        const char* message; // "104" or "105"
    };
    // What counts is how the last request before a decision ended, not whether an earlier one
    // failed. An internet error there skips the later services, whereas a 5 lets them run; the
    // closing text follows the last request of the whole run.
    const Case cases[] = {
        {"internet error in the last German request: the others are skipped",
         {"111111.ETR", "901000.ETR", "ABCD.ETR", "XYZ.NAS"},
         1,
         {},
         false,
         "105"},
        {"a 5 in service 1 lets 2 and 3 run",
         {"905000.ETR", "ABCD.ETR", "XYZ.NAS"},
         3,
         {"ABCD.ETR", "XYZ.NAS"},
         true,
         "104"},
        {"a 5 in the last request ends with text 110",
         {"111111.ETR", "FAIL404"},
         2,
         {"111111.ETR"},
         false,
         "104"},
        {"a failed early batch, then a good last request",
         laterBatchOk,
         4, // both WKN batches, the detail page, the US file for the first batch

         {"111111.ETR", "ABCD.ETR"},
         true,
         "105"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w.RemoveAllEntries();
        Add(c.list);
        site.server.ClearRequests();
        messages.Clear();
        QuoteUpdateRun(&w);
        EXPECT_EQ(site.server.RequestCount(), c.requests) << Targets().join(' ').toStdString();
        EXPECT_EQ(w.statusText, LoadText(c.finished ? IDS_UPDATE_FINISHED : IDS_NO_CONNECTION));
        // This has to be an ASSERT, because first() below needs a list that is not empty.
        ASSERT_EQ(messages.Count(), 1);
        // The std::string makes this a comparison of the characters; two plain char pointers would
        // be compared by address.
        EXPECT_TRUE(messages.Texts().first().startsWith(c.message == std::string("104")
                                                            ? QStringLiteral("Der Server 127.0.0.1 lieferte")
                                                            : LoadText(105)));
        for (const QuoteEntry* e : w.entries) {
            // The fillers S1 to S29 are not named in the filled lists, so they are left out of
            // this check.
            if (!e->symbol.startsWith('S')) {
                EXPECT_EQ(!e->Quote().price.isEmpty(), c.filled.contains(e->symbol))
                    << e->symbol.toStdString();
            }
        }
    }
}

TEST_F(UpdateTest, RecordsGoToTheirEntriesByKey) {
    Add({"TWICE", "OTHER"});
    QuoteUpdateRun(&w);
    // When a key comes back in two records, the later one replaces the figures of the earlier one.
    EXPECT_EQ(Entry("TWICE")->Quote().name, QStringLiteral("Second"));
    EXPECT_EQ(Entry("TWICE")->Quote().price, QStringLiteral("2.0"));
    EXPECT_EQ(Entry("OTHER")->Quote().name, QStringLiteral("Name OTHER"));

    // A script without a check slot: its records go to the key that the last
    // record of an earlier page left, across services.
    site.dir.Write(QStringLiteral("yahoous_lo.tsd"), "find <q>\nmove 3\nout $0\nwriteuntil |\ncut\n");
    // Adding the entries anew gives them empty figures, so a name found below can only come from
    // the run with the changed script.
    w.RemoveAllEntries();
    Add({"111111.ETR", "XYZ.NAS"});
    QuoteUpdateRun(&w);
    // The German page is read first and leaves the key of 111111.ETR. The US record, whose slot 0
    // holds XYZ, is then stored under that key, and XYZ.NAS gets nothing.
    EXPECT_EQ(Entry("111111.ETR")->Quote().name, QStringLiteral("XYZ"));
    EXPECT_TRUE(Entry("XYZ.NAS")->Quote().name.isEmpty());
}

TEST_F(UpdateTest, AMissingQuoteScriptStoresNothingAndStillEndsWell) {
    site.dir.Write(QStringLiteral("diraba.tsd"), {});
    QFile::remove(site.dir.File(QStringLiteral("diraba.tsd")));
    Add({"ABCD.ETR", "XYZ.NAS"});
    // The missing script costs only its own service: ABCD.ETR stays empty, the US service still
    // fills XYZ.NAS, and the text is the one for a finished run because the requests themselves
    // went well.
    QuoteUpdateRun(&w);
    EXPECT_EQ(messages.Count(), 1);
    EXPECT_TRUE(messages.Texts().first().contains(QStringLiteral("diraba.tsd")));
    EXPECT_TRUE(Entry("ABCD.ETR")->Quote().price.isEmpty());
    EXPECT_FALSE(Entry("XYZ.NAS")->Quote().price.isEmpty());
    EXPECT_EQ(w.statusText, LoadText(IDS_UPDATE_FINISHED));
}

TEST_F(UpdateTest, EmptyListPostsWithoutRequestOrText) {
    // A marker text tells an untouched status from one that was cleared or written again.
    w.statusText = QStringLiteral("vorher");
    EXPECT_EQ(QuoteUpdateRun(&w), 0);
    EXPECT_EQ(site.server.RequestCount(), 0);
    EXPECT_EQ(w.statusText, QStringLiteral("vorher"));
    EXPECT_EQ(Notices(), 1);
    // Without a window nothing is posted (and nothing breaks).
    w.notifyWindow = nullptr;
    QuoteUpdateRun(&w);
    NewsUpdateRun(&w);
    // Still the one notice from the first run, since the count is a total.
    EXPECT_EQ(Notices(), 1);
}

TEST_F(UpdateTest, NewsFromAPortReplacesTheHeadlinesInPageOrder) {
    // An old headline that has to be gone afterwards: exactly three items show that the run
    // replaces the list and does not append to it.
    w.AddNewsItem(QStringLiteral("alt"), QStringLiteral("http://alt/"));
    w.newsTsd = QStringLiteral("news.tsd");
    // The fragment #oben stays out of the request, and %41 is sent as written, not decoded to A.
    w.newsUrl = site.server.Url(QStringLiteral("/news?ressort=alle&x=%41#oben"));
    EXPECT_EQ(NewsUpdateRun(&w), 0);
    EXPECT_EQ(Targets(), QStringList{"/news?ressort=alle&x=%41"});
    ASSERT_EQ(w.newsItems.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(w.newsItems[i]->title, QStringLiteral("Titel %1 ü").arg(i + 1));
        EXPECT_EQ(w.newsItems[i]->link, site.server.Url(QStringLiteral("/a/%1").arg(i + 1)));
    }
    EXPECT_EQ(w.statusText, LoadText(IDS_UPDATE_FINISHED));
    EXPECT_EQ(messages.Count(), 0);
    EXPECT_EQ(Notices(), 1);
}

TEST_F(UpdateTest, NewsFailuresKeepTheHeadlinesAMissingScriptEmptiesThem) {
    w.newsTsd = QStringLiteral("news.tsd");
    w.newsUrl = site.server.Url(QStringLiteral("/news"));
    // A good run first, so that the failures below have three headlines to keep.
    NewsUpdateRun(&w);
    ASSERT_EQ(w.newsItems.size(), 3);
    struct Case {
        const char* what;
        QString url;
    };
    // The first address gets an answer with an error, the second meets a port where nobody
    // listens, and the last two cannot be requested at all. All four must end alike: one message,
    // the old headlines and the text for no connection.
    const Case failures[] = {
        {"404", site.server.Url(QStringLiteral("/news-404"))},
        {"refused", QStringLiteral("http://127.0.0.1:%1/news").arg(TestHttpServer::UnusedPort())},
        {"no server in the address", QStringLiteral("http:///news")},
        {"no scheme", QStringLiteral("127.0.0.1/news")},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.what);
        messages.Clear();
        w.newsUrl = c.url;
        NewsUpdateRun(&w);
        EXPECT_EQ(messages.Count(), 1);
        EXPECT_EQ(w.newsItems.size(), 3);
        EXPECT_EQ(w.statusText, LoadText(IDS_NO_CONNECTION));
    }
    // Here the page itself arrives and only the script is missing. The run then counts as
    // finished, and the headlines are replaced by nothing.
    messages.Clear();
    w.newsUrl = site.server.Url(QStringLiteral("/news"));
    w.newsTsd = QStringLiteral("missing.tsd");
    NewsUpdateRun(&w);
    ASSERT_EQ(messages.Count(), 1);
    EXPECT_TRUE(messages.Texts().first().contains(QStringLiteral("missing.tsd")));
    EXPECT_TRUE(w.newsItems.isEmpty());
    EXPECT_EQ(w.statusText, LoadText(IDS_UPDATE_FINISHED));
}

TEST_F(UpdateTest, EmptyNewsUrlOnlyPosts) {
    // The news address is left empty, as a new list has it. The headline and the text must outlive
    // the run, which still posts its notice.
    w.AddNewsItem(QStringLiteral("alt"), QStringLiteral("http://alt/"));
    w.statusText = QStringLiteral("vorher");
    NewsUpdateRun(&w);
    EXPECT_EQ(site.server.RequestCount(), 0);
    EXPECT_EQ(w.newsItems.size(), 1);
    EXPECT_EQ(w.statusText, QStringLiteral("vorher"));
    EXPECT_EQ(Notices(), 1);
}

// A server that sends a byte every 0.2 s never stalls; the whole-request
// deadline ends the request, and the figures fetched before it stay.
TEST_F(UpdateTest, TricklingServerMeetsTheRequestDeadline) {
    // The line is appended, so it belongs to whichever section comes last in the file.
    site.dir.Write("Settings.ini", site.dir.Read("Settings.ini") + "RequestTimeoutSeconds=2\r\n");
    Add({"111111.ETR", "ABCD.ETR", "DRIP"}); // the US file, asked last, trickles
    const auto start = std::chrono::steady_clock::now();
    QuoteUpdateRun(&w);
    // The deadline, long before the trickle would end by itself (20 s), with
    // room for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 8s);
    // At one byte every 0.2 s about ten arrive in two seconds. Five leave room for a slow start
    // and still show that data was flowing when the deadline struck.
    EXPECT_GE(site.dripped.load(), 5);
    EXPECT_EQ(messages.Texts(), QStringList{LoadText(IDS_INTERNET_ERROR) +
                                            "Zeitüberschreitung: 127.0.0.1 hat die Seite nicht "
                                            "innerhalb von 2 Sekunden geliefert (RequestTimeoutSeconds "
                                            "in Settings.ini)." +
                                            Literals::InternetErrorHint});
    // The text speaks of the last request only; the German figures stored before it are kept, as
    // the next lines check.
    EXPECT_EQ(w.statusText, LoadText(IDS_NO_CONNECTION));
    EXPECT_EQ(Entry("111111.ETR")->Quote().price, "1.5");
    EXPECT_EQ(Entry("ABCD.ETR")->Quote().price, "1.5");
    EXPECT_EQ(Notices(), 1);
}

// A port that cannot be: the message says so and names the key in Settings.ini.
TEST_F(UpdateTest, ImpossiblePortNamesItsSetting) {
    QByteArray settings = site.dir.Read("Settings.ini");
    // The replacement needs the exact text of the key and the server's address with its port. If
    // it did not match, the settings would stay valid and the expected message would not come.
    settings.replace("YahooGerman=" + site.server.Authority().toLatin1(), "YahooGerman=127.0.0.1:99999");
    site.dir.Write("Settings.ini", settings);
    Add({"111111.ETR"});
    QuoteUpdateRun(&w);
    EXPECT_EQ(messages.Texts(),
              QStringList{LoadText(IDS_INTERNET_ERROR) +
                          "Der Port \u201E99999\u201C in Settings.ini, [Hosts] "
                          "YahooGerman=127.0.0.1:99999, ist ungültig: erlaubt sind 1 bis 65535." +
                          Literals::InternetErrorHint});
    EXPECT_EQ(w.statusText, LoadText(IDS_NO_CONNECTION));
    // The port is rejected before anything is sent, so the server sees no request.
    EXPECT_EQ(site.server.RequestCount(), 0);
}

// The window closes while a run waits for a slow server: the transfer is
// aborted, no further request goes out, no message, no notice, no text.
TEST_F(UpdateTest, CloseDuringARunCancelsItSilently) {
    Add({"STALL", "111111.ETR", "ABCD.ETR"});
    // The German pages answer; the US file (asked last) stalls.
    w.newsTsd = QStringLiteral("news.tsd");
    w.newsUrl = site.server.Url(QStringLiteral("/news"));
    w.statusText = QStringLiteral("vorher");
    // Declared in the test body, the runner is destroyed before the fixture's list that it points
    // to.
    UpdateRunner runner(&w);
    runner.StartQuoteUpdate();
    EXPECT_TRUE(runner.IsRunning());
    // Waits up to 30 s (3000 times 10 ms) until the server holds the US request.
    for (int i = 0; i < 3000 && site.stalled.load() == 0; ++i)
        std::this_thread::sleep_for(10ms);
    // Without a stalled transfer the cancel would have nothing to abort and the rest would prove
    // nothing.
    ASSERT_EQ(site.stalled.load(), 1);
    // Counted while the transfer hangs, so a higher number later would mean a request sent after
    // the cancel.
    const int requests = site.server.RequestCount();
    const auto start = std::chrono::steady_clock::now();
    runner.CancelAndWait();
    // Well before the stalled page would end by itself, with room for a
    // loaded machine (a cancel is seen within about a second).
    EXPECT_LT(std::chrono::steady_clock::now() - start, 8s);
    EXPECT_FALSE(runner.IsRunning());
    EXPECT_EQ(site.server.RequestCount(), requests);
    EXPECT_EQ(messages.Count(), 0);
    EXPECT_EQ(w.statusText, QStringLiteral("vorher"));
    // Notices() delivers what is queued first, so a notice posted during the cancel would be
    // counted here.
    EXPECT_EQ(Notices(), 0);

    // After the close that did not happen, runs work again.
    runner.StartNewsUpdate();
    // The same runner is used again: a cancel must not leave it refusing later runs.
    for (int i = 0; i < 3000 && runner.IsRunning(); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(Notices(), 1);
    QMutexLocker lock(&w.Mutex());
    EXPECT_EQ(w.newsItems.size(), 3);
}

} // namespace
