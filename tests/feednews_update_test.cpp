// The news update with an empty script name reads feeds itself: the
// simulator's RSS and Atom feeds, feeds in both character sets, and a broken
// feed that keeps the old headlines.
#include "model/StringTable.h"
#include "model/WatchList.h"
#include "update/FeedReader.h"
#include "update/UpdateRuns.h"

#include "MarketSimulator.h"
#include "MessageRecorder.h"
#include "TestDirs.h"

#include <chrono>
#include <gtest/gtest.h>
#include <httplib.h>
#include <thread>

namespace {

using Headlines = QList<QStringList>;

// Copies titles and links into a plain list while the lock is held, so that comparisons work on a
// snapshot. It takes the lock itself; callers come without it.
Headlines NewsOf(WatchList& watchList) {
    QMutexLocker lock(&watchList.Mutex());
    Headlines list;
    for (qsizetype i = 0; i < watchList.newsItems.size(); ++i)
        list.append({watchList.newsItems[i]->title, watchList.newsItems[i]->link});
    return list;
}

// Runs the news update on the source url with an empty script name, after two
// old headlines.
void RunNews(WatchList& watchList, const QString& url, const QString& tsd = QString()) {
    {
        // The lock ends with this block, before the update starts: the update works on the same
        // list, and a message shown during the run must find the mutex free.
        QMutexLocker lock(&watchList.Mutex());
        watchList.RemoveAllNewsItems();
        // These two must match kOld. They let a test tell a kept list from an emptied one and from
        // one filled by the feed.
        watchList.AddNewsItem(QStringLiteral("Alte Meldung 1"), QStringLiteral("http://alt/1"));
        watchList.AddNewsItem(QStringLiteral("Alte Meldung 2"), QStringLiteral("http://alt/2"));
        watchList.newsUrl = url;
        watchList.newsTsd = tsd;
        // Starting from an empty status shows that a text found afterwards was set by this run and
        // not by the one before it.
        watchList.statusText.clear();
    }
    // A broken feed, a missing script and a page that is no feed end with 0 as well, so the
    // outcome has to be read from the headlines, the status text and the messages.
    EXPECT_EQ(NewsUpdateRun(&watchList), 0);
}

const Headlines kOld{{QStringLiteral("Alte Meldung 1"), QStringLiteral("http://alt/1")},
                     {QStringLiteral("Alte Meldung 2"), QStringLiteral("http://alt/2")}};

// Serves the fixture feeds from tests/data/feeds and an HTML page on 127.0.0.1.
class FeedServer {
public:
    FeedServer() {
        // Builds a handler around two string literals, whose pointers stay valid for the whole
        // program. The fixture is read when a request comes in, not here.
        auto serve = [](const char* fixture, const char* contentType) {
            return [fixture, contentType](const httplib::Request&, httplib::Response& res) {
                const QByteArray body = ReadFixture(QStringLiteral("feeds/") + QLatin1String(fixture));
                res.set_content(body.toStdString(), contentType);
            };
        };
        // No charset in the header: the XML declaration decides.
        server.Get("/latin1.xml", serve("rss091.xml", "application/rss+xml"));
        server.Get("/rss20.xml", serve("rss20.xml", "application/rss+xml"));
        // No declaration: the header's charset decides.
        server.Get("/utf8.xml", serve("utf8.xml", "application/rss+xml; charset=UTF-8"));
        server.Get("/atom.xml", serve("atom.xml", "application/atom+xml; charset=utf-8"));
        server.Get("/rdf.xml", serve("rdf.xml", "application/rdf+xml"));
        server.Get("/empty.xml", serve("empty.xml", "application/rss+xml"));
        server.Get("/broken.xml", serve("broken.xml", "application/rss+xml"));
        server.Get("/page.html", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<!DOCTYPE html><html><body><a href=\"/x\">rss</a></body></html>", "text/html");
        });
        // Binding and listening are separate steps so that the port is known before the thread
        // starts. Any free port will do; the tests ask Url() for it.
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        // The listening call blocks in its own thread; this waits for it to come up, for at most
        // 5000 sleeps of 1 ms.
        for (int i = 0; i < 5000 && !server.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~FeedServer() {
        // stop() makes the listening call return, which lets join() end. A std::thread destroyed
        // while still joinable would terminate the program.
        server.stop();
        thread.join();
    }
    QString Url(const char* path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(QLatin1String(path));
    }

private:
    httplib::Server server;
    std::thread thread;
    int port = 0;
};

} // namespace

TEST(FeedNewsUpdateTest, SimulatorFeedsWithEmptyScript) {
    TempProgramDir dir(true);
    MarketSimulator market({QStringLiteral("--time"), QString::number(MarketSimulator::FrozenTime)});
    ASSERT_TRUE(market.IsRunning()) << market.StartError().toStdString();
    market.WriteSettings(dir.Path());
    MessageRecorder messages;
    WatchList watchList;
    for (const char* path : {"/rss/news.xml", "/atom/news.xml"}) {
        const Headlines expected = market.Headlines(QLatin1String(path));
        // Without this check an empty expected list would agree with a run that merely cleared the
        // news.
        ASSERT_EQ(expected.size(), 10) << path;
        RunNews(watchList, market.Url(QLatin1String(path)));
        EXPECT_EQ(NewsOf(watchList), expected) << path;
        EXPECT_EQ(watchList.statusText, LoadText(IDS_UPDATE_FINISHED)) << path;
    }
    EXPECT_EQ(messages.Texts(), QStringList());
}

TEST(FeedNewsUpdateTest, FeedsInBothCharacterSets) {
    TempProgramDir dir(true);
    FeedServer server;
    MessageRecorder messages;
    WatchList watchList;
    struct Case {
        const char* path;
        Headlines headlines;
    };
    // An empty feed is a success: the empty list for /empty.xml means that the old headlines are
    // gone. In the link of utf8.xml, ä and € appear as their percent-encoded UTF-8 bytes, %C3%A4
    // and %E2%82%AC.
    const Case cases[] = {
        {"/latin1.xml",
         {{u"Grüne Zahlen bei Märkten – € stärker"_qs, u"http://old.example.com/news?id=1"_qs},
          {u"Börsenstraße: Ölpreis fällt um 5 €"_qs, u"http://old.example.com/news?id=2"_qs}}},
        {"/utf8.xml",
         {{u"Müller-Lüdenscheidt: Aktie über 100 € – „Kaufen“"_qs,
           u"http://u.example.com/%C3%A4?q=%E2%82%AC"_qs}}},
        {"/rdf.xml",
         {{u"Erste Meldung"_qs, u"http://rdf.example.org/1"_qs},
          {u"Zweite über rdf:about"_qs, u"http://rdf.example.org/2"_qs}}},
        {"/empty.xml", {}},
    };
    for (const Case& c : cases) {
        RunNews(watchList, server.Url(c.path));
        EXPECT_EQ(NewsOf(watchList), c.headlines) << c.path;
        EXPECT_EQ(watchList.statusText, LoadText(IDS_UPDATE_FINISHED)) << c.path;
    }
    // A UTF-8 body named so only by its XML declaration; its relative links
    // are resolved against the address the feed came from.
    const QString rss20Url = server.Url("/rss20.xml");
    // The port is not known beforehand, so the expected list comes from reading the fixture
    // directly with the same address. The eighth link is relative to the feed's directory: it
    // gives /a/8 here, but /feeds/a/8 for a feed that lies in /feeds/.
    QList<FeedHeadline> rss20;
    ASSERT_TRUE(FeedReader::Read(QString::fromUtf8(ReadFixture(u"feeds/rss20.xml"_qs)), rss20Url, rss20));
    ASSERT_EQ(rss20.size(), 8);
    EXPECT_EQ(rss20[3].link, server.Url("/a/4"));
    EXPECT_EQ(rss20[7].link, server.Url("/a/8?x=1&y=2"));
    RunNews(watchList, rss20Url);
    Headlines expected;
    for (const FeedHeadline& h : rss20)
        expected.append({h.title, h.link});
    EXPECT_EQ(NewsOf(watchList), expected);

    // xml:base first, then the feed's address.
    RunNews(watchList, server.Url("/atom.xml"));
    const Headlines atom = NewsOf(watchList);
    ASSERT_EQ(atom.size(), 5);
    EXPECT_EQ(atom[0], (QStringList{u"Vier Links"_qs, u"http://atom.example.net/posts/1"_qs}));
    EXPECT_EQ(atom[1],
              (QStringList{u"Kursrutsch & Erholung €"_qs, u"http://atom.example.net/blog/posts/2"_qs}));
    EXPECT_EQ(messages.Texts(), QStringList());
}

TEST(FeedNewsUpdateTest, BrokenFeedKeepsTheOldHeadlines) {
    TempProgramDir dir(true);
    FeedServer server;
    WatchList watchList;
    // The message comes without the lock held, so that the window can go on drawing.
    QStringList shown;
    // Starts as true, so it proves something only together with the check on shown, which tells
    // that the handler ran.
    bool lockFree = true;
    MessageHandler previous = SetMessageHandler([&](const QString& text, MessageIcon, MessageButtons) {
        shown.append(text);
        // tryLock does not wait: a mutex still held sets lockFree to false instead of hanging the
        // test. A mutex that was free is released again at once.
        if (watchList.Mutex().tryLock())
            watchList.Mutex().unlock();
        else
            lockFree = false;
        return MessageResult::Ok;
    });
    const QString url = server.Url("/broken.xml");
    RunNews(watchList, url);
    // The handler refers to locals of this test, so the previous one goes back before they end.
    SetMessageHandler(previous);

    EXPECT_EQ(NewsOf(watchList), kOld);
    EXPECT_EQ(watchList.statusText, u"Feed konnte nicht gelesen werden."_qs);
    EXPECT_EQ(shown,
              QStringList{u"Der Feed "_qs + url +
                          u" konnte nicht gelesen werden !\nZeile 10: End-Tag passt nicht zum Start-Tag"_qs});
    EXPECT_TRUE(lockFree);
}

TEST(FeedNewsUpdateTest, ScriptsStayInChargeOtherwise) {
    TempProgramDir dir(true);
    FeedServer server;
    WatchList watchList;
    {
        // A named script is used for a feed as well: here one that is missing.
        MessageRecorder messages;
        // A missing script, unlike a broken feed, empties the list and still ends with the
        // finished status; the message alone tells that something went wrong.
        RunNews(watchList, server.Url("/utf8.xml"), QStringLiteral("fehlt.tsd"));
        EXPECT_EQ(NewsOf(watchList), Headlines());
        EXPECT_EQ(watchList.statusText, LoadText(IDS_UPDATE_FINISHED));
        EXPECT_EQ(messages.Texts(),
                  QStringList{LoadText(IDS_FILE_NOT_OPENED).replace(u"%s"_qs, dir.File(u"fehlt.tsd"_qs))});
    }
    {
        // A page that is no feed goes to the (unnamed) script as before.
        MessageRecorder messages;
        RunNews(watchList, server.Url("/page.html"));
        EXPECT_EQ(NewsOf(watchList), Headlines());
        EXPECT_EQ(watchList.statusText, LoadText(IDS_UPDATE_FINISHED));
        EXPECT_EQ(messages.Count(), 1);
    }
}
