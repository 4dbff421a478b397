// A quote update of a 3,000-entry watch list against a local server: 300
// requests over one kept-alive connection, 3,000 records through
// the page scripts into the entries. Also a news update of a page with 1,000
// headlines.
#include "model/ProgramDirectory.h"
#include "model/WatchList.h"
#include "update/UpdateRuns.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>

#include <thread>

namespace {

// Follows the table row that BenchServer writes, so the two must change together. The first
// jumpafter passes the ends of the tr and td tags and lands on the symbol (slot 13); the later
// ones pass a closing and an opening td to the name (0), the price (3) and the change (4).
const char* const QuoteScript = "find <tr class=\"q\">\njumpafter >,2\nout $13\nwriteuntil <\nsetcheck 13\n"
                                "jumpafter >,2\nout $0\nwriteuntil <\njumpafter >,2\nout $3\nwriteuntil <\n"
                                "jumpafter >,2\nout $4\nwriteuntil <\ncut\n";
// move 6 skips the six characters of href=" so that slot 1 begins with the address itself; slot 0
// then takes the link's text.
const char* const NewsScript = "find <li>\nfind href=\"\nmove 6\nout $1\nwriteuntil \"\njumpafter >\nout $0\n"
                               "writeuntil </a>\ncut\n";

// Answers every quote request with one table row per symbol asked for.
class BenchServer {
public:
    BenchServer() {
        const auto quotes = [](const httplib::Request& req, httplib::Response& res) {
            static const QRegularExpression detail(QStringLiteral("&set\\+([^=&]*)=on"));
            // The raw target is read because decoded parameters would have turned each + into a
            // space, and both request forms need it: &set+100000=on names one symbol, &s=US2+US5
            // names two.
            const QString target = QString::fromStdString(req.target);
            QStringList symbols;
            if (target.startsWith(QLatin1String("/dab/"))) {
                for (auto it = detail.globalMatch(target); it.hasNext();)
                    symbols << it.next().captured(1);
            } else {
                // The symbols must be the last parameter, since everything after &s= is split at
                // the + signs.
                symbols = target.mid(target.indexOf(QLatin1String("&s=")) + 3).split(QLatin1Char('+'));
            }
            std::string page = "<html><body><table>\n";
            for (const QString& s : symbols) {
                const std::string k = s.toStdString();
                page += "<tr class=\"q\"><td>" + k + "</td><td>Aktiengesellschaft " + k +
                        " &amp; Co. KGaA</td><td>1.234,56</td><td>+1,25%</td></tr>\n";
            }
            page += "</table></body></html>\n";
            res.set_content(page, "text/html; charset=iso-8859-1");
        };
        server.Get("/q", quotes);
        server.Get("/dab/channel/detailanz_main.html", quotes);
        server.Get("/d/quotes.csv", quotes);
        server.Get("/news", [](const httplib::Request&, httplib::Response& res) {
            std::string page = "<html><body><ul>\n";
            // The literal ends after \xFC because b and e are hex digits too and would be read as
            // part of the escape.
            for (int i = 0; i < 1000; ++i)
                page += "<li><a href=\"http://127.0.0.1/artikel/" + std::to_string(i) + "\">Meldung Nummer " +
                        std::to_string(i) +
                        " \xFC"
                        "ber M\xE4rkte</a></li>\n";
            page += "</ul></body></html>\n";
            res.set_content(page, "text/html");
        });
        // Head and body go out in two writes: without this, the second waits
        // for the client's delayed acknowledgement of the first (40 ms a page).
        server.set_tcp_nodelay(true);
        // The port is known before the thread starts. Waiting for is_running() keeps requests and
        // stop() from coming before the server listens.
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~BenchServer() {
        // stop() makes listen_after_bind return; without it the join would wait forever.
        server.stop();
        thread.join();
    }
    int port = 0;

private:
    httplib::Server server;
    std::thread thread;
};

// Both members exist before the constructor body runs, so server.port is already bound when the
// settings are written. dir is declared first and so removed last, after the server has stopped.
struct Site {
    Site() {
        SetProgramDirectory(dir.path());
        QByteArray settings = "[Hosts]\r\n";
        for (const char* key : {"YahooGerman", "Teledata", "YahooUs", "Heise"})
            settings += QByteArray(key) + "=127.0.0.1:" + QByteArray::number(server.port) + "\r\n";
        Write("Settings.ini", settings);
        // One script serves all three names because the server sends the same rows from each of
        // its quote paths.
        for (const char* name : {"yahoo.tsd", "diraba.tsd", "yahoous_lo.tsd"})
            Write(name, QuoteScript);
        Write("news.tsd", NewsScript);
    }
    void Write(const char* name, const QByteArray& bytes) {
        QFile f(QDir(dir.path()).filePath(QString::fromLatin1(name)));
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
    }
    QTemporaryDir dir;
    BenchServer server;
};

Site& TheSite() {
    // Built on the first call and kept until the program exits, so repeated calls of a benchmark
    // function share one server and directory.
    static Site site;
    return site;
}

// 1,000 securities of each service, mixed so that every batch asks all three.
void FillList(WatchList& w, int n) {
    // i = 0, 1, 2, 3 gives 100000.ETR, AG1.FSE, US2, 100003.ETR. The number in each symbol keeps
    // them distinct, so an empty list ends with n entries, which BM_QuoteUpdate counts on.
    for (int i = 0; i < n; ++i) {
        switch (i % 3) {
        case 0:
            w.FindOrAddStock(QStringLiteral("%1.ETR").arg(100000 + i));
            break;
        case 1:
            w.FindOrAddStock(QStringLiteral("AG%1.FSE").arg(i));
            break;
        default:
            w.FindOrAddStock(QStringLiteral("US%1").arg(i));
            break;
        }
    }
}

void BM_QuoteUpdate(benchmark::State& state) {
    TheSite();
    const int n = int(state.range(0));
    WatchList w;
    FillList(w, n);
    for (auto _ : state)
        QuoteUpdateRun(&w);
    int filled = 0;
    // Checked after the timed loop, on what the last run left. The server sends 1.234,56 and the
    // entry is expected to hold it with the comma turned into a point.
    for (const QuoteEntry* e : w.entries)
        filled += e->Quote().price == QLatin1String("1.234.56");
    if (filled != n || w.statusText != QStringLiteral("Update beendet."))
        state.SkipWithError("not every entry was filled");
    state.SetItemsProcessed(state.iterations() * n);
}
// Ten times the entries, so linear cost shows as a ratio of about 10.
BENCHMARK(BM_QuoteUpdate)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);

void BM_NewsUpdate(benchmark::State& state) {
    TheSite();
    WatchList w;
    w.newsTsd = QStringLiteral("news.tsd");
    w.newsUrl = QStringLiteral("http://127.0.0.1:%1/news").arg(TheSite().server.port);
    for (auto _ : state)
        NewsUpdateRun(&w);
    // The list is kept across iterations, so headlines piling up from run to run would fail this
    // just as missing ones do.
    if (w.newsItems.size() != 1000)
        state.SkipWithError("not every headline arrived");
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_NewsUpdate)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Comes before the benchmarks because the first of them starts the server's thread, and curl's
    // global setup belongs ahead of other threads.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    curl_global_cleanup();
    return 0;
}
