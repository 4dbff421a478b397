// The news update of a page with 10,000 headlines (the Heise ticker's form,
// cut by the shipped heise_pda.tsd) and of an RSS 2.0 feed with 10,000 items
// (read by the feed reader when no script is named, and by the shipped
// rss.tsd), each a whole NewsUpdateRun against a server on 127.0.0.1, next to
// one curl process fetching the same page: the floor of the fetch. The ratio
// is what reading and storing the headlines adds.
//
//   newsupdate_bench --benchmark_counters_tabular=true
#include "support/BenchMain.h"

#include "TestDirs.h"
#include "model/ProgramDirectory.h"
#include "model/WatchList.h"
#include "update/FeedReader.h"
#include "update/UpdateRuns.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

// Both page builders, the checks and the item rates use this count, so a page that yields fewer or
// more headlines fails its benchmark. The 10000 in the benchmark names is plain text and doesn't
// follow it.
constexpr int kHeadlines = 10000;

// The links carry the port, so the server must be bound before this is called. The result is bytes
// in Latin-1, as its meta tag says: \xE4 is a single raw byte, not UTF-8.
std::string TickerPage(int port) {
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    std::string page = "<html>\n<head>\n<title>heise online - PDA-Newsticker</title>\n"
                       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">\n"
                       "</head>\n<body>\n<ul class=\"ticker\">\n";
    // Both parts of the time keep two digits without padding: headline 0 gets (10:10), headline
    // 9999 gets 10 + 9 and 10 + 49, so (19:59).
    for (int i = 0; i < kHeadlines; ++i)
        page += "<li><a href=\"" + base + "/pda/newsticker/meldung/" + std::to_string(i) +
                ".html\">Meldung " + std::to_string(i) +
                ": B&ouml;rse &amp; M\xE4rkte im Aufwind</a> <small>(" + std::to_string(10 + i % 10) + ":" +
                std::to_string(10 + i % 50) + ")</small></li>\n";
    page += "</ul>\n</body>\n</html>\n";
    return page;
}

// Unlike the ticker page, this text is UTF-8. The bare & in the titles is legal XML only because
// CDATA encloses it.
std::string RssFeed(int port) {
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    std::string page = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\">\n<channel>\n"
                       "<title>Markt \xE2\x80\x93 Schlagzeilen</title>\n<link>" +
                       base + "/</link>\n<description>Meldungen</description>\n";
    for (int i = 0; i < kHeadlines; ++i)
        page += "<item>\n<title><![CDATA[Meldung " + std::to_string(i) +
                ": B\xC3\xB6rse & M\xC3\xA4rkte im Aufwind]]></title>\n<link>" + base + "/rss/artikel/" +
                std::to_string(i) +
                ".html</link>\n<description>Meldung von 10:00 Uhr.</description>\n<guid>" + base +
                "/rss/artikel/" + std::to_string(i) + ".html</guid>\n</item>\n";
    page += "</channel>\n</rss>\n";
    return page;
}

class NewsSetup {
public:
    // The order matters: binding yields the port, the pages need the port for their links, and
    // pages and handlers must be complete before the server thread starts to use them.
    NewsSetup() {
        // Without this, Nagle's algorithm could hold back small writes and add waiting time that
        // has nothing to do with the update.
        server.set_tcp_nodelay(true);
        port = server.bind_to_any_port("127.0.0.1");
        ticker = TickerPage(port);
        feed = RssFeed(port);
        // The handler keeps a pointer to this object and reads the page from the server's threads,
        // so the string must not change while the server runs.
        server.Get("/pda/newsticker/", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(ticker, "text/html; charset=iso-8859-1");
        });
        server.Get("/rss/news.xml", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(feed, "application/rss+xml; charset=utf-8");
        });
        thread = std::thread([this] { server.listen_after_bind(); });
        // Waiting here keeps the server's start out of the timed loops and lets the destructor's
        // stop() meet a running server.
        while (!server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The temporary directory becomes the program directory and receives both scripts, which
        // NewsUpdate names by bare file name.
        SetProgramDirectory(dir.path());
        const QString bin = BinDir();
        for (const char* name : {"heise_pda.tsd", "rss.tsd"})
            QFile::copy(bin + QString::fromLatin1(name), dir.filePath(QString::fromLatin1(name)));
    }
    // stop() makes listen_after_bind() return, so join() can finish. Destroying a thread that is
    // still joinable would end the process through std::terminate.
    ~NewsSetup() {
        server.stop();
        thread.join();
    }
    QString Url(const char* path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(QString::fromLatin1(path));
    }

    // Declared first and therefore destroyed last: the directory and its files outlast the server.
    QTemporaryDir dir;
    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::string ticker;
    std::string feed;
};

NewsSetup* setup = nullptr;

// Built by the first benchmark that needs it, before that benchmark's timed loop, and shared by
// the later ones. There is no lock, so call it from one thread only.
NewsSetup& Setup() {
    if (!setup)
        setup = new NewsSetup;
    return *setup;
}

// One WatchList serves all iterations, and an empty tsd means that no script is named.
void NewsUpdate(benchmark::State& state, const char* path, const char* tsd) {
    NewsSetup& s = Setup();
    WatchList w;
    w.newsUrl = s.Url(path);
    w.newsTsd = QString::fromLatin1(tsd);
    for (auto _ : state)
        NewsUpdateRun(&w);
    // Tested behind the loop, so it costs no measured time. The list must hold exactly one page's
    // headlines even after several runs; headlines piling up from run to run would fail here.
    if (w.newsItems.size() != kHeadlines || w.statusText != QStringLiteral("Update beendet.")) {
        const std::string why =
            std::to_string(w.newsItems.size()) + " headlines; status \"" + w.statusText.toStdString() + "\"";
        state.SkipWithError(why.c_str());
        return;
    }
    state.counters["headlines"] = double(w.newsItems.size());
    // The path is wrapped in a std::string because == on two char pointers would compare
    // addresses, not text.
    state.counters["page_bytes"] =
        double(std::string(path) == "/rss/news.xml" ? s.feed.size() : s.ticker.size());
    state.SetItemsProcessed(int64_t(state.iterations()) * kHeadlines);
}

// Each iteration starts a new process, so the time includes starting curl as well as the transfer.
void CurlFetch(benchmark::State& state, const char* path) {
    NewsSetup& s = Setup();
    for (auto _ : state) {
        QProcess curlProcess;
        curlProcess.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"),
                                                   QStringLiteral("/dev/null"), s.Url(path)});
        // waitForFinished() is also false when curl could not be started, so this covers a missing
        // program, a run over 60 seconds and a non-zero exit code.
        if (!curlProcess.waitForFinished(60000) || curlProcess.exitCode() != 0) {
            state.SkipWithError("curl failed (is it installed?)");
            return;
        }
    }
}

void BM_NewsPage10000(benchmark::State& state) {
    NewsUpdate(state, "/pda/newsticker/", "heise_pda.tsd");
}
// Wall time is needed because server threads and, for curl, another process do part of the work;
// the CPU time of the benchmark's own thread would miss it.
BENCHMARK(BM_NewsPage10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NewsPageCurl10000(benchmark::State& state) {
    CurlFetch(state, "/pda/newsticker/");
}
BENCHMARK(BM_NewsPageCurl10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// No script named: the feed reader.
void BM_NewsFeed10000(benchmark::State& state) {
    NewsUpdate(state, "/rss/news.xml", "");
}
BENCHMARK(BM_NewsFeed10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NewsFeedRssTsd10000(benchmark::State& state) {
    NewsUpdate(state, "/rss/news.xml", "rss.tsd");
}
BENCHMARK(BM_NewsFeedRssTsd10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NewsFeedCurl10000(benchmark::State& state) {
    CurlFetch(state, "/rss/news.xml");
}
BENCHMARK(BM_NewsFeedCurl10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The feed reader alone on the same feed's text, and Python's lxml on its
// bytes: parsing it and taking every item's title and link, timed inside the
// interpreter (bench/floor/lxml_feed.py), median of ten runs.
void BM_FeedReaderRead10000(benchmark::State& state) {
    NewsSetup& s = Setup();
    // Decoding the UTF-8 bytes happens once, outside the loop, so the loop times the reader alone.
    const QString page = QString::fromStdString(s.feed);
    QList<FeedHeadline> headlines;
    for (auto _ : state)
        if (!FeedReader::Read(page, s.Url("/rss/news.xml"), headlines) || headlines.size() != kHeadlines)
            state.SkipWithError("feed not read");
    state.SetItemsProcessed(int64_t(state.iterations()) * kHeadlines);
}
BENCHMARK(BM_FeedReaderRead10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The source is a file path or a URL. Python runs once and times itself, which keeps the
// interpreter's start out of the figure.
void LxmlFeed(benchmark::State& state, const QString& source) {
    QProcess python;
    python.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral(TICKORA_SOURCE_DIR "/bench/floor/lxml_feed.py"), source, QStringLiteral("10")});
    if (!python.waitForFinished(120000) || python.exitCode() != 0) {
        state.SkipWithError("python3 with lxml failed (is python3-lxml installed?)");
        return;
    }
    // The answer is milliseconds and item count: "12.5 10000" gives two parts, and 12.5 / 1000 =
    // 0.0125 seconds. A count that is no number converts to 0 and fails the comparison.
    const QList<QByteArray> answer = python.readAllStandardOutput().trimmed().split(' ');
    if (answer.size() != 2 || answer[1].toInt() != kHeadlines) {
        state.SkipWithError("lxml found another number of items");
        return;
    }
    const double seconds = answer[0].toDouble() / 1000.0;
    // Nothing is measured here; the loop only hands over the time Python found, which takes effect
    // through UseManualTime() at the registration.
    for (auto _ : state)
        state.SetIterationTime(seconds);
    state.SetItemsProcessed(int64_t(state.iterations()) * kHeadlines);
}

void BM_LxmlFeedRead10000(benchmark::State& state) {
    NewsSetup& s = Setup();
    const QString path = s.dir.filePath(QStringLiteral("feed.xml"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(s.feed.data(), qint64(s.feed.size())) != qint64(s.feed.size())) {
        state.SkipWithError("feed not written");
        return;
    }
    // Closing flushes what QFile still buffers, so Python reads the whole feed.
    file.close();
    LxmlFeed(state, path);
}
// The fixed single iteration stops the library from calling the function again to find a suitable
// count, which would start Python anew each time.
BENCHMARK(BM_LxmlFeedRead10000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The whole news update in Python: the feed fetched from the same server with
// urllib, then parsed and read as above.
void BM_LxmlFeedUpdate10000(benchmark::State& state) {
    LxmlFeed(state, Setup().Url("/rss/news.xml"));
}
BENCHMARK(BM_LxmlFeedUpdate10000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    // Deleting stops the server and removes the temporary directory. If no chosen benchmark called
    // Setup(), the pointer is null and delete does nothing.
    return RunBenchmarks<QCoreApplication>(argc, argv, [] { delete setup; });
}
