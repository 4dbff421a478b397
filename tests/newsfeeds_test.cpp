// Many feeds besides the news source: the feed list in Nachrichten.opml, the
// merge of their items, and the news run over all of them.
#include "model/StringTable.h"
#include "model/WatchList.h"
#include "storage/FeedListFile.h"
#include "update/FeedNewsRun.h"
#include "update/FeedTime.h"
#include "update/NewsMerge.h"
#include "update/UpdateRuns.h"

#include "MessageRecorder.h"
#include "TestDirs.h"
#include "TestHttpServer.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// Reads a fixture into an empty list. A failed import is recorded with its error text and the test
// goes on with what the list holds; ASSERT cannot be used here because the function returns a
// value.
NewsFeedList ImportOk(const char* fixture) {
    NewsFeedList feeds;
    QString error;
    EXPECT_TRUE(
        FeedListFile::Import(FixturePath(QStringLiteral("opml/") + QLatin1String(fixture)), feeds, error))
        << error.toStdString();
    return feeds;
}

// The list that the fixture and the written file must both give, in this order: title, address,
// folder. It covers the cases that are easily lost: an umlaut, an ampersand in a title and in an
// address, a folder within a folder, no folder, and a feed whose title is its own address.
const NewsFeedList kNested{
    {u"Märkte & Kurse"_qs, u"http://a.example/rss"_qs, u"Wirtschaft/Börse"_qs},
    {u"Nur Titel"_qs, u"http://b.example/atom"_qs, u"Wirtschaft"_qs},
    {u"http://c.example/feed"_qs, u"http://c.example/feed"_qs, QString()},
    {u"Heise"_qs, u"https://heise.example/rss?a=1&b=2"_qs, u"Technik"_qs},
};

} // namespace

TEST(FeedListFileTest, ImportsWhatOtherReadersWrite) {
    EXPECT_EQ(ImportOk("nested.opml"), kNested);
    EXPECT_EQ(ImportOk("flat-newsboat.opml"),
              (NewsFeedList{{u"D-Nachrichten"_qs, u"http://d.example/rss.xml"_qs, QString()}}));
}

TEST(FeedListFileTest, ExportAndImportAgainGiveTheSameList) {
    TempProgramDir dir;
    QString error;
    // Save and Load take no path; both work on Nachrichten.opml in the program directory that dir
    // sets up.
    ASSERT_TRUE(FeedListFile::Save(kNested, error)) << error.toStdString();
    const QByteArray written = dir.Read(u"Nachrichten.opml"_qs);
    EXPECT_TRUE(written.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version=\"2.0\">"));
    // Compared as bytes: the umlaut must be written as plain UTF-8, while the ampersand must be
    // escaped.
    EXPECT_TRUE(written.contains(
        "<outline type=\"rss\" text=\"Märkte &amp; Kurse\" xmlUrl=\"http://a.example/rss\" />"));
    EXPECT_EQ(FeedListFile::Load(), kNested);

    NewsFeedList again;
    ASSERT_TRUE(FeedListFile::Import(dir.File(u"Nachrichten.opml"_qs), again, error));
    EXPECT_EQ(again, kNested);
    // Importing into a list takes each address once.
    ASSERT_TRUE(FeedListFile::Import(dir.File(u"Nachrichten.opml"_qs), again, error));
    EXPECT_EQ(again, kNested);
}

TEST(FeedListFileTest, DamagedFileIsKeptAsBakWithAMessage) {
    TempProgramDir dir;
    MessageRecorder messages;
    EXPECT_TRUE(FeedListFile::Load().isEmpty()); // no file: no feeds, nothing said
    EXPECT_EQ(messages.Count(), 0);

    // The outline is never closed, so the closing body tag makes the XML malformed.
    const QByteArray damaged = "<opml><body><outline type=\"rss\" xmlUrl=\"http://x\"></body>";
    dir.Write(u"Nachrichten.opml"_qs, damaged);
    EXPECT_TRUE(FeedListFile::Load().isEmpty());
    ASSERT_EQ(messages.Count(), 1);
    EXPECT_TRUE(messages.Texts()[0].contains(u"Nachrichten.opml.bak"_qs))
        << messages.Texts()[0].toStdString();
    // The backup must hold the same bytes as the damaged file, so that its addresses can still be
    // rescued by hand.
    EXPECT_EQ(dir.Read(u"Nachrichten.opml.bak"_qs), damaged);
    // The damaged file is moved, not copied: the next Load finds no file, which is the silent case
    // from above, so the message does not come again.
    EXPECT_FALSE(QFile::exists(dir.File(u"Nachrichten.opml"_qs)));
    EXPECT_TRUE(FeedListFile::Load().isEmpty());
    EXPECT_EQ(messages.Count(), 1) << "said once";

    NewsFeedList feeds;
    QString error;
    // Well-formed XML with another root element. Import reports this through its error text, which
    // names the full path.
    dir.Write(u"other.xml"_qs, "<rss/>");
    EXPECT_FALSE(FeedListFile::Import(dir.File(u"other.xml"_qs), feeds, error));
    EXPECT_EQ(error, QStringLiteral("Die Datei %1 ist keine lesbare Feed-Liste: keine OPML-Datei.")
                         .arg(dir.File(u"other.xml"_qs)));
}

namespace {

// Makes an item for the merge test. An empty time text stands for an item without a time, an empty
// link for one without an address.
NewsItem Item(const char* title, const char* link, const char* time) {
    NewsItem item(QString::fromUtf8(title), QString::fromUtf8(link));
    item.time = FeedTime::FromRfc3339(QString::fromUtf8(time));
    return item;
}

QStringList Titles(const QList<NewsItem>& items) {
    QStringList titles;
    for (const NewsItem& i : items)
        titles.append(i.title);
    return titles;
}

} // namespace

// Three kinds of duplicates meet here. q1 and a1 share a link, and the news source wins although
// a1 is two hours newer. a2 and b1 share a link between feeds, and the newer b1 (13:00 against
// 11:00) wins. a4 and b3 share one without times, and the earlier feed wins. q2 and a3 both have
// an empty link and both stay, so empty links do not count as equal.
TEST(NewsMergeTest, NewestFirstUntimedLastDuplicatesOnce) {
    QList<NewsSourceItems> sources;
    sources.append(
        {u"Quelle"_qs,
         {Item("q1", "http://l/1", "2027-01-02T10:00:00Z"), Item("q2", "", ""), Item("q3", "http://l/3", "")},
         true});
    sources.append({u"A"_qs,
                    {Item("a1", "http://l/1", "2027-01-02T12:00:00Z"), // the news source's link: left out
                     Item("a2", "http://l/a2", "2027-01-02T11:00:00Z"), Item("a3", "", ""),
                     Item("a4", "http://l/x", "")},
                    false});
    sources.append({u"B"_qs,
                    {Item("b1", "http://l/a2", "2027-01-02T13:00:00Z"), // newer than a2: b1 stays
                     Item("b2", "http://l/b2", "2027-01-02T10:00:00Z"), Item("b3", "http://l/x", "")},
                    false});
    const QList<NewsItem> merged = NewsMerge::Merge(std::move(sources));
    // b1 is from 13:00; q1 and b2 tie at 10:00 and keep the order of their sources; the untimed
    // items follow in source order, then in the order within each source.
    EXPECT_EQ(Titles(merged),
              (QStringList{u"b1"_qs, u"q1"_qs, u"b2"_qs, u"q2"_qs, u"q3"_qs, u"a3"_qs, u"a4"_qs}));
    // The index is the item's place in the news source's own list, not in the merged one: q3 is
    // fifth here but keeps 2. Feed items have -1.
    EXPECT_EQ(merged[1].newsSourceIndex, 0);
    EXPECT_EQ(merged[4].newsSourceIndex, 2);
    EXPECT_EQ(merged[0].newsSourceIndex, -1);
}

namespace {

// The link is made from the title, so items with the same title in different feeds count as one
// item for the merge.
QByteArray Rss(const QList<std::pair<QString, QString>>& items) {
    QByteArray page = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>t</title>";
    for (const auto& [title, time] : items)
        page += "<item><title>" + title.toUtf8() + "</title><link>http://news.example/" + title.toUtf8() +
                "</link><pubDate>" + time.toUtf8() + "</pubDate><description>Über " + title.toUtf8() +
                "</description></item>";
    return page + "</channel></rss>";
}

// The fields of a news item that the run test compares, held by value so that they outlast the
// lock and the item.
struct NewsRow {
    QString title, source, time;
    int newsSourceIndex;
    bool operator==(const NewsRow&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of NewsRow;
// without it a failed comparison would not show the rows as readable text.
void PrintTo(const NewsRow& r, std::ostream* os) {
    *os << r.title.toStdString() << "|" << r.source.toStdString() << "|" << r.time.toStdString() << "|"
        << r.newsSourceIndex;
}

// Copies the rows under the lock, so the caller can compare them after it is released. Times
// become UTC text, which makes the offsets used in the feeds irrelevant.
QList<NewsRow> RowsOf(WatchList& watchList) {
    QMutexLocker lock(&watchList.Mutex());
    QList<NewsRow> rows;
    for (const NewsItem* n : watchList.newsItems)
        rows.append({n->title, n->source, FeedTime::UtcText(n->time), n->newsSourceIndex});
    return rows;
}

// Feeds on a local server; each answer waits a little, so that the run's
// fetches overlap and the most at once can be counted.
class FeedSite {
public:
    // The handlers keep the this pointer, so a FeedSite must stay at its address while its server
    // runs. The routes are set before the server starts.
    FeedSite() {
        const auto serve = [this](QByteArray page, int status = 200) {
            return [this, page, status](const httplib::Request&, httplib::Response& res) {
                const int now = ++running;
                // Raises most to now unless it is already as high. A failed exchange reloads seen:
                // if this thread has 2 and another stores 3 first, seen becomes 3 and the loop
                // ends without lowering the maximum.
                for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
                }
                // The request counts as running during this wait; without it the answers could be
                // over too quickly to overlap.
                server.Wait(std::chrono::milliseconds(60));
                --running;
                res.status = status;
                res.set_content(page.toStdString(), "application/rss+xml");
            };
        };
        // The date of m2 cannot be read, so it must come out as an item without a time.
        server.Get("/main",
                   serve(Rss({{u"m1"_qs, u"Sat, 02 Jan 2027 09:00:00 +0000"_qs}, {u"m2"_qs, u"kaputt"_qs}})));
        // The hours are 10 to 15 at +0100, so f0 is from 09:00 UTC and f5 from 14:00 UTC. Each
        // feed also carries the same item "shared" from 08:00 UTC.
        for (int i = 0; i < 6; ++i)
            server.Get("/feed" + std::to_string(i),
                       serve(Rss({{QStringLiteral("f%1").arg(i),
                                   QStringLiteral("Sat, 02 Jan 2027 %1:00:00 +0100").arg(10 + i)},
                                  {u"shared"_qs, u"Sat, 02 Jan 2027 08:00:00 GMT"_qs}})));
        server.Get("/missing", serve("nicht da", 404));
        // The title element is never closed: the answer has status 200, but its XML cannot be
        // parsed.
        server.Get("/broken", serve("<rss><channel><item><title>x</item></rss>"));
        started = server.Start();
    }

    TestHttpServer server;
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    // A constructor cannot use ASSERT, so the test checks this flag before it asks for addresses.
    bool started = false;
};

} // namespace

TEST(FeedNewsRunTest, MergesEveryFeedAndNamesTheOnesThatFailed) {
    TempProgramDir dir(true);
    FeedSite site;
    ASSERT_TRUE(site.started);
    NewsFeedList feeds;
    for (int i = 0; i < 6; ++i)
        feeds.append(
            {QStringLiteral("Feed %1").arg(i), site.server.Url(QStringLiteral("/feed%1").arg(i)), {}});
    // The missing feed sits between working ones, so a failure must not stop or shift the feeds
    // after it.
    feeds.insert(2, {u"Fehlt"_qs, site.server.Url(u"/missing"_qs), {}});
    feeds.append({u"Kaputt"_qs, site.server.Url(u"/broken"_qs), {}});
    QString error;
    ASSERT_TRUE(FeedListFile::Save(feeds, error));

    WatchList watchList;
    {
        QMutexLocker lock(&watchList.Mutex());
        watchList.newsName = u"Hauptquelle"_qs;
        watchList.newsUrl = site.server.Url(u"/main"_qs);
        // The broken feed had items before: they stay.
        NewsItem old(u"alt"_qs, u"http://old.example/1"_qs);
        // The source name ties the old item to the feed "Kaputt"; it has to equal that feed's
        // title for the item to be kept.
        old.source = u"Kaputt"_qs;
        watchList.AddNewsItem(old);
    }
    MessageRecorder messages;
    // Two failed feeds do not make the run fail: it returns 0 and names them in a message.
    EXPECT_EQ(NewsUpdateRun(&watchList), 0);

    QList<NewsRow> expected;
    // Newest first, so f5 leads with 14:00; arg pads to two digits, which gives 09 for f0.
    for (int i = 5; i >= 0; --i)
        expected.append({QStringLiteral("f%1").arg(i), QStringLiteral("Feed %1").arg(i),
                         QStringLiteral("2027-01-02T%1:00:00Z").arg(9 + i, 2, 10, QLatin1Char('0')), -1});
    // f0 at 09:00 UTC ties with the news source's m1: the source comes first.
    expected.insert(5, {u"m1"_qs, u"Hauptquelle"_qs, u"2027-01-02T09:00:00Z"_qs, 0});
    // Six feeds carry this item with the same link and time; the one from the first feed in the
    // list stays.
    expected.append({u"shared"_qs, u"Feed 0"_qs, u"2027-01-02T08:00:00Z"_qs, -1});
    expected.append({u"m2"_qs, u"Hauptquelle"_qs, QString(), 1});
    expected.append({u"alt"_qs, u"Kaputt"_qs, QString(), -1});
    EXPECT_EQ(RowsOf(watchList), expected);
    {
        QMutexLocker lock(&watchList.Mutex());
        EXPECT_EQ(watchList.statusText, LoadText(IDS_UPDATE_FINISHED));
        EXPECT_EQ(watchList.newsItems[0]->summary, u"Über f5"_qs);
    }
    ASSERT_EQ(messages.Count(), 1);
    const QString message = messages.Texts()[0];
    // The failed feeds are named in list order, whichever answer came first: the 404 one, then the
    // one with broken XML.
    EXPECT_TRUE(message.startsWith(u"Diese Feeds konnten nicht gelesen werden:\nFehlt ("_qs))
        << message.toStdString();
    EXPECT_TRUE(message.contains(u"): Status 404\nKaputt ("_qs)) << message.toStdString();
    EXPECT_LE(site.most.load(), FeedNewsRun::FeedsAtOnce);
    EXPECT_GE(site.most.load(), 2) << "the feeds are fetched at once";
}
