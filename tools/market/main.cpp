// tickora-market: a local market simulator that serves the quote and news
// pages Tickora's page scripts are written against. It listens on 127.0.0.1
// only. See Usage() for the options and the faults it can be asked for.
#include "Market.h"
#include "Pages.h"

#include "text/FileErrors.h"
#include "text/QtTranslation.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>
#include <httplib.h>

#include <climits>
#include <functional>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <pthread.h>
#include <sys/prctl.h>
#include <thread>

namespace {

// Turns the command line into Options, then runs two HTTP servers with the same handlers on two
// ports until a stop signal comes. Each request is logged, and a GET is split into its raw path
// and query, delayed if asked, and answered by the first case that applies: the clock advance, a
// failing source, or Respond. Respond sends the page from Pages::Serve, or the fault that FaultOf
// names. Options is filled before a server thread starts and only read afterwards, while the
// clock, the log and the stopping flag are shared by both servers. The stop signals are blocked
// before the threads start, so that one thread can wait for them and end both servers.
const char* Usage() {
    return R"(Aufruf: tickora-market [--port P] [--informer-port Q] [--seed N] [--log DATEI]
                       [--time EPOCHE] [--stall-seconds S] [--huge-bytes N] [--delay-ms D]
                       [--fail-source NAME=STATUS ...]

Ein lokaler Ersatz für die Kurs- und Nachrichtendienste, nur auf 127.0.0.1.
  --port P            der Hauptport (ohne die Option: 8580): Kursseiten, Nachrichtenseiten,
                      Feeds
  --informer-port Q   der Informer-Port (ohne die Option: 9004): die comdirect-Nachrichten-
                      seite /de/news/alle/main.html und die Kurssuche /de/suche/main.html
                      (jede Seite gibt es auf beiden Ports)
                      Port 0 nimmt einen freien Port. Die erste Zeile der Standardausgabe
                      ist "ports <P> <Q>" mit den belegten Ports.
  --seed N            Startwert des Zufalls im ausgedachten Markt (ohne die Option: 1):
                      derselbe Startwert und dieselbe Zeit geben dieselben Seiten
  --time EPOCHE       die Uhr auf diese Zeit anhalten (Sekunden seit 1970); sie geht
                      dann nur noch über /sim/advance weiter
  --log DATEI         eine Zeile je Anfrage: Methode, Pfad mit Abfrage, User-Agent,
                      durch Tabulatoren getrennt
  --stall-seconds S   wie lange der Fehler stall den Rest der Seite zurückhält
                      (ohne die Option: 60)
  --huge-bytes N      die Länge der übergroßen Seite (ohne die Option: 41943040, 40 MiB)
  --delay-ms D        jede Seite (nicht /sim/...) erst nach D Millisekunden beantworten,
                      wie ein ferner Server (ohne die Option: 0)
  --fail-source NAME=STATUS
                      jede Anfrage der Quelle NAME (yahoo_chart, stooq, yahoo_search,
                      yahoo_news) mit dem HTTP-Status STATUS (400 bis 599) beantworten,
                      zum Beispiel yahoo_chart=429; mehrmals für mehrere Quellen

Seiten:
  /q?&d=t&s=A+B                             deutsche Kursseite (WKN-Symbole, 111111.DE)
  /dab/channel/detailanz_main.html?&set+A=on  Detailseite, ein Block je Wertpapier
  /d/quotes.csv?e=.csv&f=sl1d1t1c1ohgv&s=A+B  US-Kursdatei
  /pda/newsticker/                          Heise-Nachrichtenliste
  /de/news/alle/main.html                   Finanznachrichten von Teledata/comdirect
  /modules/ticker/ticker.txt                ZDF-MSNBC-Ticker als reiner Text
  /ws/news/news/main.php?action=overview&id=5  w:o-Seiten (overview 5 8 6 19 10 11 12 13,
                                            segment 4, branche 85)
  /rss/news.xml, /atom/news.xml             Feeds in RSS 2.0 und Atom 1.0 (UTF-8)
  /rss/2.0/headline?s=SYM                   Schlagzeilen eines Wertpapiers als RSS 2.0
                                            (404 für ein unbekanntes)
  /de/suche/main.html?...&searchfor=SYM     Kurssuche
  /v8/finance/chart/SYM?interval=1d&range=1d  Chart-Antwort in JSON für ein Symbol (mit Währung)
  /stats/eurofxref/eurofxref-daily.xml   die Wechselkurse des Tages (1 EUR = Kurs), wie die EZB
                                            (404 mit einem Fehlerdokument für ein unbekanntes)
  /q/l/?s=A+B&f=sd2t2ohlcvn&h&e=csv         CSV-Kursdatei für mehrere Symbole
                                            (Felder N/D für ein unbekanntes)
Jedes wohlgeformte Symbol gibt es (unbekannte bekommen einen ausgedachten Namen);
Symbole, die mit UNKNOWN beginnen, nicht: Die deutschen Seiten zeigen für sie keine
Zeile, die US-Datei antwortet mit Feldern N/A.

Fehler auf Bestellung: ein Symbol in einer Kursanfrage (oder in searchfor), oder der
Abfrageparameter fault=ART auf jeder Seite:
  ART    Symbol (jede Endung)   WKN-Symbol      Wirkung
  302    FAULT302               990302          Status 302 nach /umgeleitet.html
  404    FAULT404               990404          Status 404
  500    FAULT500               990500          Status 500
  drop   FAULTDROP              990001          Content-Length angekündigt, die Verbindung
                                                wird nach der halben Seite geschlossen
  stall  FAULTSTALL             990002          die halbe Seite, dann eine Pause von
                                                --stall-seconds, dann der Rest
  huge   FAULTHUGE              990003          eine Seite von --huge-bytes Bytes
Beispiel: /q?&d=t&s=111111.DE+990500.DE antwortet mit 500; /rss/news.xml?fault=drop bricht ab.

Einsicht (reiner Text, UTF-8):
  /sim/time                     die Uhr
  /sim/advance?seconds=N        die Uhr um N Sekunden vorstellen
  /sim/quotes?service=de|us&s=A+B  die Zahlen einer Kursseite, wie sie sie zeigt
                                (de: symbol name wkn time price change previous-close
                                volume low high bid ask open; us: die Felder von f=)
  /sim/news?path=PFAD           Titel und Link jeder Schlagzeile einer Nachrichtenseite
                                (PFAD prozentkodiert, mit seiner Abfrage)
  /sim/securities               die eingebauten Wertpapiere: wkn, ticker, name
)";
}

// The defaults are also written out in the Usage() text (40 * 1024 * 1024 is its 41943040), so the
// two have to change together. frozen is separate from time because 0 is a valid time to freeze
// the clock at. An empty logFile means that no log is kept.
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
    std::map<std::string, int> failingPaths; // path prefix -> status (--fail-source)
};

// The paths of the shipped sources' requests, for --fail-source.
const std::map<std::string, std::string> SourcePaths = {
    {"yahoo_chart", "/v8/finance/chart/"},
    {"stooq", "/q/l"},
    {"yahoo_search", "/v1/finance/search"},
    {"yahoo_news", "/rss/2.0/headline"},
};

// The status a --fail-source gives the request's path, or 0.
int FailingStatus(const Options& options, const std::string& path) {
    // rfind with position 0 can only match at the start, so this is a prefix test:
    // /v8/finance/chart/SYM matches the entry /v8/finance/chart/. None of the paths in SourcePaths
    // is a prefix of another, so the map's order does not decide the result; a new source should
    // keep it that way.
    for (const auto& [prefix, status] : options.failingPaths)
        if (path.rfind(prefix, 0) == 0)
            return status;
    // 0 cannot be mistaken for a configured status, since ParseArguments accepts only 400 to 599.
    return 0;
}

// Set once by the signal thread and read by the response callbacks on the servers' threads, hence
// atomic. It lets a stalled or huge answer give up early instead of holding up the shutdown.
std::atomic<bool> stopping{false};

class RequestLog {
public:
    // False with errno telling why (the stream opens the file with open(2)).
    bool Open(const std::string& path) {
        // Cleared first so that a value left by an earlier call is not taken for the reason. The
        // caller reads errno right after a failure, so nothing that may change it belongs in
        // between. The file is opened for appending, which keeps the lines of earlier runs.
        errno = 0;
        out.open(path, std::ios::out | std::ios::app);
        return bool(out);
    }
    // Does nothing without a log file. The test needs no lock because Open runs before the server
    // threads start and the stream is not closed while they run.
    void Write(const httplib::Request& req) {
        if (!out.is_open())
            return;
        // Requests on both servers write here from different threads; the lock keeps the fields of
        // two requests from mixing in one line. The flush happens under the same lock, so a reader
        // of the file finds the line without waiting for the buffer to fill.
        std::lock_guard<std::mutex> lock(mutex);
        out << req.method << '\t' << req.target << '\t' << req.get_header_value("User-Agent") << '\n';
        out.flush();
    }

private:
    std::mutex mutex;
    std::ofstream out;
};

// Sleeps in steps of 50 ms so that a stop is noticed quickly even in a stall of a minute. The
// steady clock keeps the length independent of changes to the system time and of the simulated
// clock. With 0 seconds it returns at once.
void Pause(int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!stopping && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// Puts a page, or the fault the request asked for, into the response.
void Respond(const market::Reply& reply, const std::string& fault, const std::string& host,
             const Options& options, httplib::Response& res) {
    // These three faults are named by their status, so the text itself converts to the number. The
    // page in reply is dropped, and a short HTML body takes its place.
    if (fault == "302" || fault == "404" || fault == "500") {
        res.status = std::atoi(fault.c_str());
        // The target uses the host the client asked for, so following the redirection leads back
        // to the same server and port.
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
        // The provider below runs after Respond has returned, when reply no longer exists. The
        // shared copy keeps the text alive until the response is done with it.
        auto body = std::make_shared<std::string>(reply.body);
        // Short pages are padded so that each half has some size. An empty body, for example, gets
        // 179 lines of 46 bytes, 8234 bytes in all, and is cut at 4117.
        while (body->size() < 8192)
            body->append("<!-- Fuellzeile fuer eine laengere Seite -->\r\n");
        const size_t half = body->size() / 2;
        const bool drop = fault == "drop";
        const int stall = options.stallSeconds;
        res.status = 200;
        // The full size is announced as Content-Length, whatever is sent later. The library calls
        // the provider again with the offset reached so far: the first call sends the bytes up to
        // half, and the next one starts at half and either breaks off or pauses and sends the
        // rest.
        res.set_content_provider(body->size(), reply.contentType,
                                 [body, half, drop, stall](size_t offset, size_t, httplib::DataSink& sink) {
                                     if (offset < half)
                                         return sink.write(body->data() + offset, half - offset);
                                     if (drop)
                                         return false; // the connection closes in the middle of the body
                                     Pause(stall);
                                     // Pause also returns early when the program stops; the rest
                                     // of the page is then not sent.
                                     if (stopping)
                                         return false;
                                     return sink.write(body->data() + offset, body->size() - offset);
                                 });
        return;
    }
    if (fault == "huge") {
        const size_t total = options.hugeBytes;
        // One block of about 64 KiB is sent again and again, so the page never lies in memory as a
        // whole, however large --huge-bytes is.
        auto chunk = std::make_shared<std::string>();
        while (chunk->size() < 65536)
            chunk->append("<p>Sehr lange Seite, Zeile um Zeile, ohne Ende in Sicht.</p>\r\n");
        res.status = 200;
        res.set_content_provider(total, "text/html; charset=iso-8859-1",
                                 [chunk, total](size_t offset, size_t, httplib::DataSink& sink) {
                                     if (stopping)
                                         return false;
                                     // The last piece is cut so that the sum matches the announced
                                     // length. With the default of 41943040 bytes and a block of
                                     // 65596, 639 full blocks go out and then 27196 bytes.
                                     const size_t n = std::min(chunk->size(), total - offset);
                                     return sink.write(chunk->data(), n);
                                 });
        return;
    }
    // Reached without a fault, and also with a fault text that none of the branches above knows:
    // the page goes out as Pages made it, with its own status.
    res.status = reply.status;
    if (!reply.location.empty())
        res.set_header("Location", reply.location);
    res.set_content(reply.body, reply.contentType);
}

// Succeeds only if the whole text is a decimal number that fits into long long. On failure out is
// set to 0, so callers must look at the result and not at the value.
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
    // A new numeric option needs only a row here: the loops below register it, parse it and check
    // its range. set runs after the range check, so the limits must fit the target type or the
    // casts would cut the value. A negative seed is allowed and wraps around, -1 becoming
    // 18446744073709551615.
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
    const QCommandLineOption failSource(QStringLiteral("fail-source"), {}, QStringLiteral("NAME=STATUS"));
    parser.addOption(help);
    parser.addOption(log);
    parser.addOption(failSource);
    for (const Numeric& n : numerics)
        parser.addOption(QCommandLineOption(QString::fromLatin1(n.name), {}, QStringLiteral("N")));
    // Reports a wrong command line on stderr with the whole usage text and yields 2, the exit
    // status that ParseArguments hands on to main.
    const auto wrong = [](const QString& problem) {
        std::fprintf(stderr, "tickora-market: %s\n%s", problem.toLocal8Bit().constData(), Usage());
        return 2;
    };
    // parse() only reports errors, where process() would print Qt's own message and exit. Because
    // it comes before the help check, --help together with an unknown option still ends with
    // status 2.
    if (!parser.parse(commandLine))
        return wrong(parser.errorText());
    if (parser.isSet(help)) {
        std::fputs(Usage(), stdout);
        return 0;
    }
    if (!parser.positionalArguments().isEmpty())
        return wrong(
            QStringLiteral("Unbekanntes Argument '%1'.").arg(parser.positionalArguments().constFirst()));
    options.logFile = parser.value(log).toStdString();
    for (const QString& value : parser.values(failSource)) {
        // Without a "=", eq is -1 and left(-1) is the whole text; the test of eq < 0 then refuses
        // the value even if it is a known source name.
        const qsizetype eq = value.indexOf(QLatin1Char('='));
        const auto path = SourcePaths.find(value.left(eq).trimmed().toStdString());
        long long status = 0;
        if (eq < 0 || path == SourcePaths.end() || !ParseInt(value.mid(eq + 1).trimmed(), status) ||
            status < 400 || status > 599)
            return wrong(
                QStringLiteral("--fail-source erwartet NAME=STATUS mit einer Quelle aus yahoo_chart, "
                               "stooq, yahoo_search, yahoo_news und einem Status von 400 bis 599, "
                               "nicht „%1“.")
                    .arg(value));
        // Stored under the source's path, which is what FailingStatus compares: yahoo_chart=429
        // becomes /v8/finance/chart/ -> 429. If a source is given twice, the later status replaces
        // the earlier one.
        options.failingPaths[path->second] = int(status);
    }
    for (const Numeric& n : numerics) {
        const QString name = QString::fromLatin1(n.name);
        // An option that was not given keeps its default from Options.
        if (!parser.isSet(name))
            continue;
        const QString text = parser.value(name);
        long long value = 0;
        if (!ParseInt(text, value)) {
            std::fprintf(stderr, "tickora-market: --%s erwartet eine Zahl, nicht „%s“.\n", n.name,
                         text.toLocal8Bit().constData());
            return 2;
        }
        // The user's text is put in last, so that a "%1" inside it is not taken for a placeholder
        // by a later arg().
        if (value < n.min || value > n.max)
            return wrong(QStringLiteral("--%1 erwartet eine Zahl von %2 bis %3, nicht „%4“.")
                             .arg(name)
                             .arg(n.min)
                             .arg(n.max)
                             .arg(text));
        n.set(value);
    }
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    // Has to exist before the translation is installed and before arguments() is called. Its event
    // loop is never run; the threads below do the work.
    QCoreApplication app(argc, argv);
    QtTranslation::InstallGerman(); // Qt's parser errors in German too
    Options options;
    if (const int status = ParseArguments(QCoreApplication::arguments(), options); status >= 0)
        return status;

    // Ends with the program that started it, so that a crashed test leaves no server behind.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // A client that closes its connection early would otherwise end the whole program with SIGPIPE
    // at the next write. Ignored, the signal turns into a failed write on that one connection.
    std::signal(SIGPIPE, SIG_IGN);
    // The signals that end the program in order. They must be blocked for sigwait in the signal
    // thread to receive them; in a thread that left them open, their default action would kill the
    // process at once.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr); // every thread inherits the mask

    // The order of these objects matters: Pages keeps a reference to the market, and the handlers
    // below hold references to the clock, the pages and the log. All of them must outlive the
    // servers, which are therefore declared after them.
    market::Clock clock;
    if (options.frozen)
        clock.Freeze(options.time);
    const market::Market theMarket(options.seed, clock);
    const market::Pages pages(theMarket);
    RequestLog log;
    if (!options.logFile.empty() && !log.Open(options.logFile)) {
        std::fprintf(stderr, "tickora-market: In das Protokoll %s kann nicht geschrieben werden: %s\n",
                     options.logFile.c_str(), FileErrors::Reason(errno).toUtf8().constData());
        return 1;
    }

    httplib::Server main;
    httplib::Server informer;
    for (httplib::Server* server : {&main, &informer}) {
        const int defaultPort = server == &main ? options.port : options.informerPort;
        // Runs before routing, so the log also has the /sim/ requests, the failing sources and
        // methods other than GET. Unhandled passes the request on to the normal handler.
        server->set_pre_routing_handler([&log](const httplib::Request& req, httplib::Response&) {
            log.Write(req);
            return httplib::Server::HandlerResponse::Unhandled;
        });
        // One handler takes every path, and Pages decides what the path means. server and
        // defaultPort are captured by value because they end with the loop pass, while the rest is
        // captured by reference and lives until main returns.
        server->Get(".*", [&, server, defaultPort](const httplib::Request& req, httplib::Response& res) {
            (void)server;
            // target is the request as it was sent, which Pages::Serve expects: /q?&d=t&s=A+B
            // gives the path /q and the query &d=t&s=A+B, with the plus sign kept. Without a "?"
            // the path is the whole target and the query is empty.
            const std::string& target = req.target;
            const size_t q = target.find('?');
            const std::string path = target.substr(0, q);
            const std::string query = q == std::string::npos ? std::string() : target.substr(q + 1);
            std::string host = req.get_header_value("Host");
            if (host.empty())
                host = "127.0.0.1:" + std::to_string(defaultPort);
            // Comes before the failing sources and the faults, so those answers are delayed too.
            // Paths under /sim/ are left out, which keeps control and inspection quick.
            if (options.delayMs > 0 && path.rfind("/sim/", 0) != 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(options.delayMs));
            if (path == "/sim/advance") {
                // Handled here and not in Pages, which has only a const reference to the market.
                // atoll gives 0 for a text that does not start with a number. The answer shows the
                // clock after the change.
                clock.Advance(std::atoll(market::QueryValue(query, "seconds").c_str()));
                res.set_content("time " + std::to_string(clock.Now()) + "\n", "text/plain; charset=utf-8");
                return;
            }
            // A failing source wins over a fault asked for in the query or by a symbol, since
            // Respond is not reached.
            if (const int failing = FailingStatus(options, path)) {
                res.status = failing;
                res.set_content("{\"error\":\"failing on purpose\"}\n", "application/json");
                return;
            }
            // The page is built even when a fault replaces it, because drop and stall send parts
            // of the real page.
            Respond(pages.Serve(path, query, host), market::FaultOf(path, query), host, options, res);
        });
        server->set_keep_alive_max_count(100);
        // Head and body go out in separate writes: without this the body of
        // every answer after the first on a kept-alive connection waits for
        // the client's delayed acknowledgement (about 40 ms).
        server->set_tcp_nodelay(true);
    }

    // Returns the port in use, or a negative number on failure. Port 0 lets the system pick a free
    // one, which is why the result must be used from here on and not the option.
    auto bind = [](httplib::Server& server, int port) {
        if (port == 0)
            return server.bind_to_any_port("127.0.0.1");
        return server.bind_to_port("127.0.0.1", port) ? port : -1;
    };
    const int mainPort = bind(main, options.port);
    if (mainPort < 0) {
        std::fprintf(stderr, "tickora-market: Der Port %d auf 127.0.0.1 lässt sich nicht belegen.\n",
                     options.port);
        return 1;
    }
    const int informerPort = bind(informer, options.informerPort);
    if (informerPort < 0) {
        std::fprintf(stderr, "tickora-market: Der Port %d auf 127.0.0.1 lässt sich nicht belegen.\n",
                     options.informerPort);
        return 1;
    }
    // Printed only once both ports are taken, so a program that started this one can wait for the
    // line and then connect. The flush is needed because stdout is buffered when it goes to a
    // pipe.
    std::printf("ports %d %d\n", mainPort, informerPort);
    std::fflush(stdout);

    std::thread mainThread([&] { main.listen_after_bind(); });
    std::thread informerThread([&] { informer.listen_after_bind(); });
    // stopping is set before the servers are stopped, so that running stall and huge answers end
    // soon. stop() then makes both listen calls return, which lets the joins below finish.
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
    // The thread must be joined before main returns, because it uses the servers and the signal
    // set on main's stack.
    signalThread.join();
    return 0;
}
