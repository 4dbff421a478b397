/*
 * Runs an HTTP server inside the test process and, on top of it, a small site whose pages the
 * update scripts can read. Requests are handled on worker threads while the test looks at the log
 * from its own thread, so the log is shared under a mutex. Routes come first, then the start,
 * which fixes the port; addresses can be built only after that. Stopping raises a flag that
 * waiting handlers poll, then joins the listening thread.
 */
#include "TestHttpServer.h"

#include "text/Cp1252.h"
#include "update/UpdateNotice.h"

#include <QRegularExpression>
#include <QStringList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A missing header and one with an empty value both give an empty string; HasHeader tells them
// apart.
std::string TestHttpServer::Request::Header(const char* name) const {
    const auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

TestHttpServer::TestHttpServer() {
    // Runs ahead of routing, so a request that no route matches is logged too. Returning Unhandled
    // lets the server go on to the route.
    server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
        Request r;
        r.method = req.method;
        r.target = req.target;
        r.body = req.body;
        r.headers = req.headers;
        r.remotePort = req.remote_port;
        // Taken only once the copy is complete, so that parallel workers hold each other up no
        // longer than the append takes.
        QMutexLocker lock(&mutex);
        requests.append(std::move(r));
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // The server closes a connection after this many requests; a high limit keeps that from
    // disturbing tests that watch remotePort for reuse.
    server.set_keep_alive_max_count(1000);
    // Head and body go out in two writes; without this the body waits for the
    // client's delayed acknowledgement of the head.
    server.set_tcp_nodelay(true);
    // Each client that keeps its connection open holds a worker of the
    // server: enough of them for many overlapping runs.
    server.new_task_queue = [] { return new httplib::ThreadPool(64); };
}

TestHttpServer::~TestHttpServer() {
    Stop();
}

void TestHttpServer::Get(const std::string& pattern, httplib::Server::Handler handler) {
    server.Get(pattern, std::move(handler));
}

bool TestHttpServer::Start() {
    // Binding is separate from listening so that the port is known before the thread starts.
    port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0)
        return false;
    thread = std::thread([this] { server.listen_after_bind(); });
    // Wait until it accepts, so that the first request cannot come too early
    // (up to 10 s: on a loaded machine the new thread may be slow to run).
    for (int i = 0; i < 5000 && !server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return server.is_running();
}

void TestHttpServer::Stop() {
    // Set before the join: handlers inside Wait() see it within about 10 ms and return. Otherwise
    // the join would last until a stalled body had run its full time.
    stopping.store(true);
    // After the first call the thread is no longer joinable, so an explicit Stop() followed by the
    // destructor does no harm.
    if (thread.joinable()) {
        server.stop();
        thread.join();
    }
}

QString TestHttpServer::Authority() const {
    return QStringLiteral("127.0.0.1:") + QString::number(port);
}

QString TestHttpServer::Url(const QString& pathAndQuery) const {
    return QStringLiteral("http://") + Authority() + pathAndQuery;
}

QList<TestHttpServer::Request> TestHttpServer::Requests() const {
    // The caller gets a snapshot; requests that arrive later do not change it.
    QMutexLocker lock(&mutex);
    return requests;
}

QStringList TestHttpServer::Targets() const {
    QStringList out;
    for (const Request& r : Requests())
        out.append(QString::fromStdString(r.target));
    return out;
}

int TestHttpServer::RequestCount() const {
    QMutexLocker lock(&mutex);
    return int(requests.size());
}

void TestHttpServer::ClearRequests() {
    QMutexLocker lock(&mutex);
    requests.clear();
}

bool TestHttpServer::Wait(std::chrono::milliseconds time) const {
    const auto until = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < until) {
        if (Stopping())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Asked once more, because the server may have stopped during the last sleep.
    return !Stopping();
}

int TestHttpServer::UnusedPort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free one, which getsockname then reports. The result stays 0
    // when the socket cannot be made or bound.
    addr.sin_port = 0;
    socklen_t len = sizeof(addr);
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(s);
    return port;
}

// The site for the update runs.

using namespace std::chrono_literals;

bool NoticeCounter::event(QEvent* e) {
    ReceiveUpdateFinished(e); // before the event is looked at
    if (e->type() == QEvent::Type(WM_UPDATE_FINISHED)) {
        ++notices;
        return true;
    }
    return QObject::event(e);
}

namespace {

// For "<q>K|Name K|1,5</q>", "move 3" steps over "<q>"; K goes to slot 13, the name to slot 0 and
// the price to slot 3. The final "cut" shortens the page, so the next call finds the next record.
const char* const QuoteScript = "find <q>\nmove 3\nout $13\nwriteuntil |\nsetcheck 13\nmove 1\nout $0\n"
                                "writeuntil |\nmove 1\nout $3\nwriteuntil </q>\ncut\n";
const char* const NewsScript =
    "find <n>\nmove 3\nout $0\nwriteuntil |\nmove 1\nout $1\nwriteuntil </n>\ncut\n";

// The escapes stand for Windows-1252 bytes, not UTF-8: "%FC" becomes the byte 0xFC and then "ü".
QString Decoded(const QString& piece) {
    return Cp1252::Decode(QByteArray::fromPercentEncoding(piece.toLatin1()));
}

} // namespace

QStringList UpdateTestSite::Symbols(const std::string& target) {
    const QString t = QString::fromStdString(target);
    QStringList out;
    if (t.startsWith(QLatin1String("/dab/"))) {
        // This service names each symbol in a parameter of its own: "&set+A=on&set+B=on" gives A
        // and B.
        static const QRegularExpression piece(QStringLiteral("&set\\+([^=&]*)=on"));
        for (auto it = piece.globalMatch(t); it.hasNext();)
            out.append(Decoded(it.next().captured(1)));
        return out;
    }
    const qsizetype s = t.indexOf(QLatin1String("&s="));
    if (s < 0)
        return out;
    // Everything behind "&s=" counts as symbols, so it has to be the last parameter. Splitting
    // comes before decoding: "A+B%2BC" gives "A" and "B+C", the escaped plus staying inside its
    // symbol.
    for (const QString& p : t.mid(s + 3).split(QLatin1Char('+')))
        out.append(Decoded(p));
    return out;
}

UpdateTestSite::UpdateTestSite() {
    QByteArray settings = "[Hosts]\r\n";
    const auto quotes = [this](const httplib::Request& req, httplib::Response& res) {
        const QStringList symbols = Symbols(req.target);
        std::string page = "<html><body>\n";
        for (const QString& s : symbols) {
            // A symbol that misbehaves decides the whole answer: the records gathered so far in
            // page are dropped with the return.
            if (s.startsWith(QLatin1String("905000"))) {
                res.status = 500;
                res.set_content("server error", "text/html");
                return;
            }
            if (s == QLatin1String("FAIL404")) {
                res.status = 404;
                res.set_content("not here", "text/html");
                return;
            }
            if (s.startsWith(QLatin1String("901000"))) {
                // A length of 100 is announced, but the provider gives up at once, so the
                // connection ends before the promised body.
                res.set_content_provider(100, "text/html",
                                         [](size_t, size_t, httplib::DataSink&) { return false; });
                return;
            }
            if (s == QLatin1String("STALL")) {
                res.set_chunked_content_provider("text/html", [this](size_t, httplib::DataSink&) {
                    // Counted before the wait, so a test can tell that a request has reached the
                    // stall.
                    ++stalled;
                    server.Wait(10s);
                    return false;
                });
                return;
            }
            if (s == QLatin1String("DRIP")) {
                // One byte every 0.2 s for up to 20 s: never a stall, never done.
                res.set_chunked_content_provider("text/html", [this](size_t, httplib::DataSink& sink) {
                    // The count rises before it is tested, so calls 1 to 99 may send a byte and
                    // the 100th ends the stream. It belongs to the site, not to the request: a
                    // second DRIP goes on from where the first one stopped.
                    ++dripped;
                    return dripped.load() < 100 && sink.write("<", 1) && server.Wait(200ms);
                });
                return;
            }
            const QByteArray key = Cp1252::Encode(s);
            if (s == QLatin1String("TWICE")) {
                page += "<q>TWICE|First|1,0</q>\n<q>TWICE|Second|2,0</q>\n";
                continue;
            }
            page += "<q>" + key.toStdString() + "|Name " + key.toStdString() + "|1,5</q>\n";
        }
        page += "</body></html>\n";
        res.set_content(page, "text/html");
    };
    server.Get("/q", quotes);
    server.Get("/dab/channel/detailanz_main.html", quotes);
    server.Get("/d/quotes.csv", quotes);
    server.Get("/news", [this](const httplib::Request&, httplib::Response& res) {
        std::string page;
        for (int i = 1; i <= 3; ++i)
            page += "<n>Titel " + std::to_string(i) + " \xFC|" +
                    server.Url(QStringLiteral("/a/")).toStdString() + std::to_string(i) + "</n>\n";
        res.set_content(page, "text/html");
    });
    server.Get("/news-404", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("gone", "text/html");
    });
    // Has to come before the settings are built, since Authority() needs the port.
    started = server.Start();
    for (const char* key : {"YahooGerman", "Teledata", "YahooUs", "Search", "Heise", "Comdirect", "ZdfMsnbc",
                            "WallstreetOnline"})
        settings += QByteArray(key) + "=" + server.Authority().toLatin1() + "\r\n";
    // Two seconds lie well below the 10 s of STALL, which therefore times out, and well above the
    // 0.2 s between the bytes of DRIP, which does not count as a stall.
    settings += "\r\n[Net]\r\nConnectTimeoutSeconds=2\r\nStallTimeoutSeconds=2\r\n";
    dir.Write(QStringLiteral("Settings.ini"), settings);
    for (const char* name : {"yahoo.tsd", "diraba.tsd", "yahoous_lo.tsd"})
        dir.Write(QString::fromLatin1(name), QuoteScript);
    dir.Write(QStringLiteral("news.tsd"), NewsScript);
}
