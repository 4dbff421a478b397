// Reading a large feed: 10,000 items of RSS 2.0 and of Atom, and a page of
// garbage the size of the fetcher's limit behind a feed's first element.
#include "update/FeedReader.h"

#include <QFile>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>
#include <cstring>
#include <malloc.h>

namespace {

// Both generators write this many items and ReadFeed demands exactly as many headlines back, so a
// reader that drops or merges items ends in an error, not in a faster time.
constexpr int kItems = 10000;

// One arg(i) fills every %1 of an item, so titles, links and guids all differ. The links are
// relative, and the description is escaped twice: &amp;euro; is still the entity &euro; once the
// XML is decoded.
QString RssFeed() {
    QString page =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\" "
                       "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><channel><title>Ticker</title>"
                       "<link>http://news.example.com/</link>\n");
    for (int i = 0; i < kItems; ++i)
        page += QStringLiteral(
                    "<item><title><![CDATA[Meldung %1: Börse &amp; Märkte legen zu]]></title>"
                    "<link>/artikel/%1.html</link><guid isPermaLink=\"false\">id-%1</guid>"
                    "<dc:creator>Redaktion</dc:creator><pubDate>Mon, 01 Jan 2024 10:00:00 GMT</pubDate>"
                    "<description>&lt;p&gt;Kurzer Text zur Meldung %1 mit &amp;euro;-Betrag."
                    "&lt;/p&gt;</description></item>\n")
                    .arg(i);
    return page + QStringLiteral("</channel></rss>\n");
}

// Each entry carries three links, of which only the last is the alternate one, and xml:base names
// another host than the address ReadFeed passes in. The title is HTML inside XML: &amp;#8364;
// becomes &#8364; first and the euro sign only after a second decoding.
QString AtomFeed() {
    QString page =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<feed "
                       "xmlns=\"http://www.w3.org/2005/Atom\" xml:base=\"http://blog.example.net/\">"
                       "<title>Blog</title><link rel=\"self\" href=\"feed.atom\"/>\n");
    for (int i = 0; i < kItems; ++i)
        page +=
            QStringLiteral("<entry><title type=\"html\">&lt;b&gt;Eintrag %1&lt;/b&gt; &amp;#8364;</title>"
                           "<link rel=\"replies\" href=\"comments/%1\"/><link rel=\"edit\" href=\"edit/%1\"/>"
                           "<link rel=\"alternate\" type=\"text/html\" href=\"posts/%1\"/>"
                           "<id>urn:uuid:%1</id><updated>2024-01-01T00:00:00Z</updated>"
                           "<summary>Zusammenfassung %1</summary></entry>\n")
                .arg(i);
    return page + QStringLiteral("</feed>\n");
}

void ReadFeed(benchmark::State& state, const QString& page) {
    // One list serves all iterations, so the size check also requires Read to replace its
    // contents: appending would give 20,000 on the second pass.
    QList<FeedHeadline> headlines;
    for (auto _ : state) {
        if (!FeedReader::Read(page, QStringLiteral("http://news.example.com/rss.xml"), headlines) ||
            headlines.size() != kItems) {
            state.SkipWithError("feed not read");
            break;
        }
        benchmark::DoNotOptimize(headlines.data());
    }
    state.SetItemsProcessed(state.iterations() * kItems);
    // size() counts UTF-16 units of two bytes, so the rate is that of the decoded text in memory,
    // not of the feed's UTF-8 bytes.
    state.SetBytesProcessed(state.iterations() * page.size() * qsizetype(sizeof(QChar)));
    state.counters["page_chars"] = double(page.size());
}

void BM_ReadRss10000(benchmark::State& state) {
    ReadFeed(state, RssFeed());
}
BENCHMARK(BM_ReadRss10000)->Unit(benchmark::kMillisecond);

void BM_ReadAtom10000(benchmark::State& state) {
    ReadFeed(state, AtomFeed());
}
BENCHMARK(BM_ReadAtom10000)->Unit(benchmark::kMillisecond);

void BM_Garbage32MiB(benchmark::State& state) {
    QByteArray bytes = "<rss>";
    bytes.resize(32 * 1024 * 1024 - 1024);
    // The fixed seed gives the same garbage on each run, which keeps timings comparable.
    QRandomGenerator random(7);
    const char alphabet[] = "<>&;#x/!-?[]\"'= abcdefgh0123456789";
    // Starts behind the five characters of "<rss>"; resize leaves the rest uninitialised, so each
    // byte must be set here. The bound leaves out the alphabet's terminating NUL.
    for (qsizetype i = 5; i < bytes.size(); ++i)
        bytes[i] = alphabet[random.bounded(int(sizeof alphabet - 1))];
    const QString page = QString::fromLatin1(bytes);
    QList<FeedHeadline> headlines;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FeedReader::LooksLikeFeed(page));
        benchmark::DoNotOptimize(FeedReader::Read(page, QString(), headlines));
    }
}
BENCHMARK(BM_Garbage32MiB)->Unit(benchmark::kMillisecond)->Iterations(3);

// The memory a feed of 25 MB needs on its way from the fetched bytes to the
// headlines: decoded to the page text, as the fetcher does, and read. The peak
// resident size during that (VmHWM, reset before) less the size before, as a
// multiple of the feed's bytes.
qint64 StatusKiB(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // field includes its colon: "VmRSS:   1234 kB" is cut to "1234 kB" and yields 1234. A missing
    // field gives -1.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').front().toLongLong();
    return -1;
}

void BM_Feed25MBPeakMemory(benchmark::State& state) {
    QByteArray feed = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\">\n<channel>\n"
                      "<title>Markt</title>\n<link>http://127.0.0.1:8080/</link>\n";
    int items = 0;
    // The size ends the loop, so the number of items is counted for the check below.
    while (feed.size() < 25 * 1000 * 1000) {
        const QByteArray n = QByteArray::number(items++);
        feed +=
            "<item>\n<title><![CDATA[Meldung " + n +
            ": B\xC3\xB6rse & M\xC3\xA4rkte im Aufwind]]></title>\n<link>http://127.0.0.1:8080/rss/artikel/" +
            n +
            ".html</link>\n<description>Meldung von 10:00 "
            "Uhr.</description>\n<guid>http://127.0.0.1:8080/rss/artikel/" +
            n + ".html</guid>\n</item>\n";
    }
    feed += "</channel>\n</rss>\n";
    for (auto _ : state) {
        // Hands free heap pages back to the system; otherwise the reading could reuse pages
        // already counted in before and its growth would look too small.
        malloc_trim(0);
        const qint64 before = StatusKiB("VmRSS:");
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1) {
            state.SkipWithError("cannot reset the peak");
            return;
        }
        // QFile buffers the write, so the reset reaches the kernel only here, ahead of the work
        // being measured.
        clear.close();
        {
            QList<FeedHeadline> headlines;
            // feed is already part of before; the page text, at nearly two bytes per feed byte, is
            // not.
            const QString page = QString::fromUtf8(feed);
            if (!FeedReader::Read(page, QStringLiteral("http://127.0.0.1:8080/rss.xml"), headlines) ||
                headlines.size() != items)
                state.SkipWithError("feed not read");
        }
        // Read after the block has freed page and headlines, which is fine as VmHWM keeps the
        // highest value.
        const qint64 peak = StatusKiB("VmHWM:");
        state.counters["feed_MB"] = double(feed.size()) / 1e6;
        // The status figures are in KiB: a growth of 100,000 is 102.4 MB, about 4.1 per byte of a
        // 25 MB feed.
        state.counters["peak_MB"] = double(peak - before) * 1024 / 1e6;
        state.counters["peak_per_feed_byte"] = double(peak - before) * 1024 / double(feed.size());
    }
}
BENCHMARK(BM_Feed25MBPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
