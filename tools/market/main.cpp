// tickora-market: a local market simulator that serves the quote and news
// pages Tickora's page scripts are written against. It listens on 127.0.0.1
// only. See Usage() for the options and the faults it can be asked for.
#include "Market.h"
#include "Pages.h"

#include <QCommandLineParser>
#include <QStringList>
#include <httplib.h>

#include <climits>
#include <functional>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <pthread.h>
#include <sys/prctl.h>
#include <thread>

namespace {

const char* Usage() {
    return R"(usage: tickora-market [--port P] [--informer-port Q] [--seed N] [--log FILE]
                      [--time EPOCH] [--stall-seconds S] [--huge-bytes N] [--delay-ms D]

A local stand-in for the quote and news services, on 127.0.0.1 only.
  --port P            the main port (default 8580): quote pages, news pages, feeds
  --informer-port Q   the informer port (default 9004): the comdirect news page
                      /de/news/alle/main.html and the quote search /de/suche/main.html
                      (every page is served on both ports)
                      Port 0 takes a free port. The first line of standard output
                      is "ports <P> <Q>" with the ports in use.
  --seed N            random seed of the made-up market (default 1): the same seed and
                      time give the same pages
  --time EPOCH        freeze the clock at that time (seconds since 1970); it then
                      moves only through /sim/advance
  --log FILE          one line per request: method, path and query, user agent,
                      separated by tabs
  --stall-seconds S   how long the stall fault holds the body (default 60)
  --huge-bytes N      the length of the oversized body (default 41943040, 40 MiB)
  --delay-ms D        answer every page (not /sim/...) after D milliseconds, as a
                      distant server would (default 0)

Pages:
  /q?&d=t&s=A+B                             German quote page (WKN symbols, 111111.DE)
  /dab/channel/detailanz_main.html?&set+A=on  detail page, one block per security
  /d/quotes.csv?e=.csv&f=sl1d1t1c1ohgv&s=A+B  US quote file
  /pda/newsticker/                          Heise news list
  /de/news/alle/main.html                   Teledata/comdirect finance news
  /modules/ticker/ticker.txt                ZDF MSNBC plain text ticker
  /ws/news/news/main.php?action=overview&id=5  w:o pages (overview 5 8 6 19 10 11 12 13,
                                            segment 4, branche 85)
  /rss/news.xml, /atom/news.xml             RSS 2.0 and Atom 1.0 feeds (UTF-8)
  /de/suche/main.html?...&searchfor=SYM     quote search
  /v8/finance/chart/SYM?interval=1d&range=1d  chart answer in JSON for one symbol
                                            (404 with an error document for an unknown one)
  /q/l/?s=A+B&f=sd2t2ohlcvn&h&e=csv         CSV quote file for several symbols
                                            (N/D fields for an unknown one)
Every well-formed symbol exists (unknown ones get a made-up name); symbols
beginning with UNKNOWN do not: the German pages show no row for them, the US
file answers with N/A fields.

Faults on demand: a symbol in a quote request (or searchfor), or the query
parameter fault=KIND on any page:
  KIND   symbol (any suffix)    WKN symbol      effect
  302    FAULT302               990302          status 302 to /umgeleitet.html
  404    FAULT404               990404          status 404
  500    FAULT500               990500          status 500
  drop   FAULTDROP              990001          Content-Length announced, the
                                                connection is closed after half the body
  stall  FAULTSTALL             990002          half the body, then a pause of
                                                --stall-seconds, then the rest
  huge   FAULTHUGE              990003          a body of --huge-bytes bytes
Example: /q?&d=t&s=111111.DE+990500.DE answers 500; /rss/news.xml?fault=drop drops.

Inspection (plain text, UTF-8):
  /sim/time                     the clock
  /sim/advance?seconds=N        move the clock on by N seconds
  /sim/quotes?service=de|us&s=A+B  the figures of a quote page as it shows them
                                (de: symbol name wkn time price change previous-close
                                volume low high bid ask open; us: the fields of f=)
  /sim/news?path=PATH           title and link of each headline of a news page
                                (PATH percent-encoded, with its query)
  /sim/securities               the built-in securities: wkn, ticker, name
)";
}

struct Options {
    int port = 8580;
    int informerPort = 9004;
    uint64_t seed = 1;
    std::string logFile;
    bool frozen = false;
    int64_t time = 0;
    int stallSeconds = 60;
    size_t hugeBytes = 40u * 1024u * 1024u;
    int delayMs = 0;
};

std::atomic<bool> stopping{false};

class RequestLog {
public:
    bool Open(const std::string& path) {
        out.open(path, std::ios::out | std::ios::app);
        return bool(out);
    }
    void Write(const httplib::Request& req) {
        if (!out.is_open())
            return;
        std::lock_guard<std::mutex> lock(mutex);
        out << req.method << '\t' << req.target << '\t' << req.get_header_value("User-Agent") << '\n';
        out.flush();
    }

private:
    std::mutex mutex;
    std::ofstream out;
};

void Pause(int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!stopping && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// Puts a page, or the fault the request asked for, into the response.
void Respond(const market::Reply& reply, const std::string& fault, const std::string& host,
             const Options& options, httplib::Response& res) {
    if (fault == "302" || fault == "404" || fault == "500") {
        res.status = std::atoi(fault.c_str());
        if (fault == "302")
            res.set_header("Location", "http://" + host + "/umgeleitet.html");
        const std::string text = fault == "302"   ? "Moved"
                                 : fault == "404" ? "Not Found"
                                                  : "Internal Server Error";
        res.set_content("<html><body><h1>" + text + "</h1></body></html>\r\n",
                        "text/html; charset=iso-8859-1");
        return;
    }
    if (fault == "drop" || fault == "stall") {
        auto body = std::make_shared<std::string>(reply.body);
        while (body->size() < 8192)
            body->append("<!-- Fuellzeile fuer eine laengere Seite -->\r\n");
        const size_t half = body->size() / 2;
        const bool drop = fault == "drop";
        const int stall = options.stallSeconds;
        res.status = 200;
        res.set_content_provider(body->size(), reply.contentType,
                                 [body, half, drop, stall](size_t offset, size_t, httplib::DataSink& sink) {
                                     if (offset < half)
                                         return sink.write(body->data() + offset, half - offset);
                                     if (drop)
                                         return false; // the connection closes in the middle of the body
                                     Pause(stall);
                                     if (stopping)
                                         return false;
                                     return sink.write(body->data() + offset, body->size() - offset);
                                 });
        return;
    }
    if (fault == "huge") {
        const size_t total = options.hugeBytes;
        auto chunk = std::make_shared<std::string>();
        while (chunk->size() < 65536)
            chunk->append("<p>Sehr lange Seite, Zeile um Zeile, ohne Ende in Sicht.</p>\r\n");
        res.status = 200;
        res.set_content_provider(total, "text/html; charset=iso-8859-1",
                                 [chunk, total](size_t offset, size_t, httplib::DataSink& sink) {
                                     if (stopping)
                                         return false;
                                     const size_t n = std::min(chunk->size(), total - offset);
                                     return sink.write(chunk->data(), n);
                                 });
        return;
    }
    res.status = reply.status;
    if (!reply.location.empty())
        res.set_header("Location", reply.location);
    res.set_content(reply.body, reply.contentType);
}

bool ParseInt(const QString& text, long long& out) {
    bool ok = false;
    out = text.toLongLong(&ok, 10);
    return ok;
}

// Fills options from the command line. Returns -1 when the program goes on,
// else the exit status it ends with (after --help, or a wrong command line).
int ParseArguments(const QStringList& commandLine, Options& options) {
    // The numeric options: name, smallest and largest value, where it goes.
    struct Numeric {
        const char* name;
        long long min, max;
        std::function<void(long long)> set;
    };
    const Numeric numerics[] = {
        {"port", 0, 65535, [&](long long n) { options.port = int(n); }},
        {"informer-port", 0, 65535, [&](long long n) { options.informerPort = int(n); }},
        {"seed", LLONG_MIN, LLONG_MAX, [&](long long n) { options.seed = uint64_t(n); }},
        {"time", LLONG_MIN, LLONG_MAX,
         [&](long long n) {
             options.frozen = true;
             options.time = n;
         }},
        {"stall-seconds", 0, INT_MAX, [&](long long n) { options.stallSeconds = int(n); }},
        {"huge-bytes", 1, LLONG_MAX, [&](long long n) { options.hugeBytes = size_t(n); }},
        {"delay-ms", 0, 60000, [&](long long n) { options.delayMs = int(n); }},
    };
    QCommandLineParser parser;
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption log(QStringLiteral("log"), {}, QStringLiteral("FILE"));
    parser.addOption(help);
    parser.addOption(log);
    for (const Numeric& n : numerics)
        parser.addOption(QCommandLineOption(QString::fromLatin1(n.name), {}, QStringLiteral("N")));
    const auto wrong = [](const QString& problem) {
        std::fprintf(stderr, "tickora-market: %s\n%s", problem.toLocal8Bit().constData(), Usage());
        return 2;
    };
    if (!parser.parse(commandLine))
        return wrong(parser.errorText());
    if (parser.isSet(help)) {
        std::fputs(Usage(), stdout);
        return 0;
    }
    if (!parser.positionalArguments().isEmpty())
        return wrong(QStringLiteral("unknown argument: ") + parser.positionalArguments().constFirst());
    options.logFile = parser.value(log).toStdString();
    for (const Numeric& n : numerics) {
        const QString name = QString::fromLatin1(n.name);
        if (!parser.isSet(name))
            continue;
        const QString text = parser.value(name);
        long long value = 0;
        if (!ParseInt(text, value)) {
            std::fprintf(stderr, "tickora-market: --%s wants a number, not \"%s\"\n", n.name,
                         text.toLocal8Bit().constData());
            return 2;
        }
        if (value < n.min || value > n.max)
            return wrong(QStringLiteral("bad value: --%1 %2").arg(name, text));
        n.set(value);
    }
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    QStringList commandLine;
    for (int i = 0; i < argc; ++i)
        commandLine << QString::fromLocal8Bit(argv[i]);
    if (const int status = ParseArguments(commandLine, options); status >= 0)
        return status;

    // Ends with the program that started it, so that a crashed test leaves no server behind.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr); // every thread inherits the mask

    market::Clock clock;
    if (options.frozen)
        clock.Freeze(options.time);
    const market::Market theMarket(options.seed, clock);
    const market::Pages pages(theMarket);
    RequestLog log;
    if (!options.logFile.empty() && !log.Open(options.logFile)) {
        std::fprintf(stderr, "tickora-market: cannot write the log %s\n", options.logFile.c_str());
        return 1;
    }

    httplib::Server main;
    httplib::Server informer;
    for (httplib::Server* server : {&main, &informer}) {
        const int defaultPort = server == &main ? options.port : options.informerPort;
        server->set_pre_routing_handler([&log](const httplib::Request& req, httplib::Response&) {
            log.Write(req);
            return httplib::Server::HandlerResponse::Unhandled;
        });
        server->Get(".*", [&, server, defaultPort](const httplib::Request& req, httplib::Response& res) {
            (void)server;
            const std::string& target = req.target;
            const size_t q = target.find('?');
            const std::string path = target.substr(0, q);
            const std::string query = q == std::string::npos ? std::string() : target.substr(q + 1);
            std::string host = req.get_header_value("Host");
            if (host.empty())
                host = "127.0.0.1:" + std::to_string(defaultPort);
            if (options.delayMs > 0 && path.rfind("/sim/", 0) != 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(options.delayMs));
            if (path == "/sim/advance") {
                clock.Advance(std::atoll(market::QueryValue(query, "seconds").c_str()));
                res.set_content("time " + std::to_string(clock.Now()) + "\n", "text/plain; charset=utf-8");
                return;
            }
            Respond(pages.Serve(path, query, host), market::FaultOf(path, query), host, options, res);
        });
        server->set_keep_alive_max_count(100);
        // Head and body go out in separate writes: without this the body of
        // every answer after the first on a kept-alive connection waits for
        // the client's delayed acknowledgement (about 40 ms).
        server->set_tcp_nodelay(true);
    }

    auto bind = [](httplib::Server& server, int port) {
        if (port == 0)
            return server.bind_to_any_port("127.0.0.1");
        return server.bind_to_port("127.0.0.1", port) ? port : -1;
    };
    const int mainPort = bind(main, options.port);
    if (mainPort < 0) {
        std::fprintf(stderr, "tickora-market: cannot listen on 127.0.0.1:%d\n", options.port);
        return 1;
    }
    const int informerPort = bind(informer, options.informerPort);
    if (informerPort < 0) {
        std::fprintf(stderr, "tickora-market: cannot listen on 127.0.0.1:%d\n", options.informerPort);
        return 1;
    }
    std::printf("ports %d %d\n", mainPort, informerPort);
    std::fflush(stdout);

    std::thread mainThread([&] { main.listen_after_bind(); });
    std::thread informerThread([&] { informer.listen_after_bind(); });
    std::thread signalThread([&] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        stopping = true;
        main.stop();
        informer.stop();
    });
    mainThread.join();
    informerThread.join();
    // A server that ended by itself (it should not): wake the signal thread.
    if (!stopping)
        pthread_kill(signalThread.native_handle(), SIGTERM);
    signalThread.join();
    return 0;
}
