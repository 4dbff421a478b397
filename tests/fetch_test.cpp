// The page fetch against real servers on 127.0.0.1: what the server sees, the
// page as text, the status and internet errors with their messages, the
// time-outs, the page cap, cancelling, and a fetcher that works again after
// every failure.
#include "MessageRecorder.h"
#include "RawSocketServer.h"
#include "TestDirs.h"
#include "TestHttpServer.h"

#include "model/StringTable.h"
#include "net/CurlErrors.h"
#include "net/HttpFetcher.h"
#include "storage/Settings.h"
#include "text/Cp1252.h"

#include <QProcess>
#include <QTemporaryDir>
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

// The whole message is compared, so the host must appear as the address the tests fetch from.
QString ServerError(int status) {
    return QStringLiteral("Der Server 127.0.0.1 lieferte folgenden Error Code : %1").arg(status);
}

// Message 105: the fixed head, a text of its own, the fixed hint.
::testing::AssertionResult IsInternetError(const QString& text) {
    // Head and hint are spelled out here instead of being loaded from the string table, so a
    // changed table entry makes these checks fail.
    const QString head = QStringLiteral("Windows Internet Fehler :\n ");
    const QString hint = QStringLiteral("\nMögliche Ursachen:\n- Falsche Proxy-/Verbindungseinstellungen\n"
                                        "- zu langsame Verbindung (Timeout)");
    // The size check demands at least six characters between head and hint. Without it a message
    // with no reason of its own would pass.
    if (text.startsWith(head) && text.endsWith(hint) && text.size() > head.size() + hint.size() + 5)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "not message 105: " << text.toStdString();
}

// Body bytes as they would be sent, cycling through every byte value but 0.
std::string Bytes(size_t n) {
    std::string s(n, '\0');
    // The values run from 1 to 255 and start again: index 254 gives 255 and index 255 gives 1.
    // Since 1024 is no multiple of 255, a lost or repeated block of that size shifts the pattern
    // and shows up in a comparison.
    for (size_t i = 0; i < n; ++i)
        s[i] = char(1 + i % 255);
    return s;
}

// Sends the pieces one by one with a pause in between, so that they reach
// the client in separate reads.
httplib::Server::Handler Pieces(std::vector<std::string> pieces, std::string contentType,
                                TestHttpServer* server) {
    // The handler outlives this call, so it holds copies of the pieces and the type. The server is
    // held as a bare pointer and must live as long as the handler is registered.
    return [pieces, contentType, server](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider(contentType, [pieces, server](size_t, httplib::DataSink& sink) {
            for (const std::string& p : pieces) {
                // A failed write means that the client is gone. Returning false ends the response
                // instead of waiting through the remaining pieces.
                if (!sink.write(p.data(), p.size()))
                    return false;
                server->Wait(40ms);
            }
            sink.done();
            return true;
        });
    };
}

// Each test gets its own settings directory, message recorder and local server. Tests build their
// fetcher from Settings::Net(), so settings have to be written before that. Members are destroyed
// in reverse order, so the server goes first.
class FetchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The one-second stall limit is part of what the tests expect: the message names "1
        // Sekunden", and the measured time must lie around it.
        WriteNet(QStringLiteral("ConnectTimeoutSeconds=2\r\nStallTimeoutSeconds=1\r\n"));
        server.Get("/ok", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("fine", "text/plain");
        });
        server.Get("/empty",
                   [](const httplib::Request&, httplib::Response& res) { res.set_content("", "text/html"); });
        server.Get("/umlaut", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("sch\xF6n", "text/html");
        });
        for (int status : {302, 404, 500}) {
            server.Get("/status" + std::to_string(status),
                       [status](const httplib::Request&, httplib::Response& res) {
                           res.status = status;
                           // The redirect points to a page that exists, so a fetcher that followed
                           // it would come back with a 200 and leave "/target" in the server's
                           // request list.
                           if (status == 302)
                               res.set_header("Location", "/target");
                           res.set_content("a body that must not be read", "text/html");
                       });
        }
        server.Get("/target", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("redirected", "text/html");
        });
        // Announces 1000 bytes, sends 500, then closes the connection.
        server.Get("/short", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(1000, "text/html", [](size_t offset, size_t, httplib::DataSink& sink) {
                // The provider is called again while bytes of the announced length are still owed.
                // Returning false on that second call is what breaks the connection at 500 of
                // 1000.
                if (offset > 0)
                    return false;
                const std::string half(500, 'x');
                sink.write(half.data(), half.size());
                return true;
            });
        });
        // Sends a little, then nothing for a long time.
        server.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/html", [this](size_t offset, httplib::DataSink& sink) {
                if (offset == 0) {
                    sink.write("begun", 5);
                    return true;
                }
                // The ten seconds only need to be well above the client's stall limit, so that the
                // client gives up first.
                server.Wait(10s);
                return false;
            });
        });
        // Half a page of announced length, then a pause.
        server.Get("/stall-half", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(1000, "text/html",
                                     [this](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset > 0) {
                                             server.Wait(10s);
                                             return false;
                                         }
                                         const std::string half(500, 'h');
                                         sink.write(half.data(), half.size());
                                         return true;
                                     });
        });
        // No head at all for a long time.
        server.Get("/stall-head", [this](const httplib::Request&, httplib::Response& res) {
            // Waiting before the response is filled in keeps back even the status line, because
            // the server sends nothing until the handler returns.
            server.Wait(10s);
            res.set_content("late", "text/plain");
        });
        // Any length, with a Content-Length or chunked in three pieces.
        server.Get(R"(/bytes/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            // The digits in the path are the length, so "/bytes/1023" answers with 1023 bytes.
            res.set_content(Bytes(std::stoul(req.matches[1])), "text/plain");
        });
        server.Get(R"(/chunked/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            const std::string all = Bytes(std::stoul(req.matches[1]));
            // The last piece takes the remainder of the division: 1024 bytes go out as 341, 341
            // and 342.
            const size_t third = all.size() / 3;
            Pieces({all.substr(0, third), all.substr(third, third), all.substr(2 * third)}, "text/plain",
                   &server)(req, res);
        });
        // The same words in UTF-8, declared in each of the ways a page can
        // declare it, with "ö" and "€" split between two reads.
        const std::string utf8 = "<p>Grüße, schön: 5 \xE2\x82\xAC</p>";
        // The offsets fall inside the characters: after the first of the two bytes of "ö" and
        // after the second of the three bytes of "€". Decoding each read on its own would damage
        // both characters.
        const size_t inUmlaut = utf8.find("\xC3\xB6") + 1;
        const size_t inEuro = utf8.find("\xE2\x82") + 2;
        // The cut points move with the length of the head in front. With an empty head the pieces
        // are 16, 8 and 5 bytes long.
        const auto split = [&](const std::string& head) {
            const size_t a = head.size() + inUmlaut, b = head.size() + inEuro;
            const std::string all = head + utf8;
            return std::vector<std::string>{all.substr(0, a), all.substr(a, b - a), all.substr(b)};
        };
        // This declaration names no encoding, and XML without one is UTF-8. That makes it usable
        // for the UTF-8 page as well as for the page whose header must win.
        const std::string xmlDecl = "<?xml version=\"1.0\"?>";
        const std::string xmlDeclIso = "<?xml version='1.0' encoding='ISO-8859-1'?>";
        server.Get("/utf8/header", Pieces(split(""), "text/html; charset=utf-8", &server));
        server.Get("/utf8/header-quoted", Pieces(split(""), "text/html;Charset=\"UTF-8\"", &server));
        server.Get("/utf8/xml", Pieces(split(xmlDecl), "application/xml", &server));
        server.Get("/utf8/meta",
                   Pieces(split("<html><head><meta charset=\"utf-8\"></head>"), "text/html", &server));
        // The declaration inside the comment names another set and comes first, so a search that
        // does not skip comments would pick koi8-r.
        server.Get(
            "/utf8/meta-equiv",
            Pieces(split("<html><head><!-- <meta charset=\"koi8-r\"> --><META HTTP-EQUIV=\"Content-Type\" "
                         "CONTENT=\"text/html; charset=UTF-8\"></head>"),
                   "text/html", &server));
        // The byte order mark contradicts the header here and must win over it.
        server.Get("/utf8/bom", Pieces(split("\xEF\xBB\xBF"), "text/html; charset=windows-1252", &server));
        // The header wins over the page's own declaration.
        server.Get("/header-wins", Pieces({xmlDecl + "\xF6"}, "text/xml; charset=iso-8859-1", &server));
        // Byte 0x80 is a control character in real ISO-8859-1 but the euro sign in windows-1252.
        // The expected "€" shows that the declared ISO set is read as windows-1252, as browsers
        // do.
        server.Get("/xml-iso", Pieces({xmlDeclIso + "\x80\xF6"}, "text/xml", &server));
        server.Get("/koi8", Pieces({"\xF0\xD2\xC9\xD7\xC5\xD4"}, "text/plain; charset=koi8-r", &server));
        // An unknown name must not fail the fetch; the bytes are then read as windows-1252.
        server.Get("/unknown-set", Pieces({"\x80\xF6"}, "text/html; charset=x-no-such-set", &server));
        // A meta in a page that is not HTML is not looked for.
        server.Get("/meta-in-text", Pieces({"<meta charset=utf-8>\xF6"}, "text/plain", &server));
        // The routes are all registered before the server starts. A fatal failure in SetUp keeps
        // the test body from running without a server.
        ASSERT_TRUE(server.Start());
    }

    // Call this before building the fetcher that should see the values, since the limits are
    // handed to its constructor.
    void WriteNet(const QString& lines) {
        dir.Write(QStringLiteral("Settings.ini"), (QStringLiteral("[Net]\r\n") + lines).toUtf8());
    }

    // Gives only the result code; the page text is then read from the fetcher's response member.
    int Fetch(HttpFetcher& f, const QString& object) {
        return f.Fetch(QStringLiteral("127.0.0.1"), server.Port(), object);
    }
    // Fills the address parts by hand, so no URL parsing comes between the test and the fetcher.
    // Use it where status, character set, byte count or cancellation matter.
    FetchResult Result(HttpFetcher& f, const QString& object) {
        UrlParts address;
        address.server = QStringLiteral("127.0.0.1");
        address.port = server.Port();
        address.object = object;
        return f.Fetch(address);
    }

    // The fetcher answers a plain page at once and in full.
    void ExpectWorks(HttpFetcher& f) {
        // Counting from the current number lets a test call this while earlier messages are still
        // recorded.
        const int before = messages.Count();
        EXPECT_EQ(Fetch(f, QStringLiteral("/ok")), 0);
        EXPECT_EQ(f.response, QStringLiteral("fine"));
        EXPECT_EQ(messages.Count(), before);
    }

    TempProgramDir dir;
    MessageRecorder messages;
    TestHttpServer server;
};

TEST_F(FetchTest, RequestIsAPlainGetWithTheAgentAndKeepsTheConnection) {
    HttpFetcher f(Settings::Net());
    ExpectWorks(f);
    ExpectWorks(f);
    const QList<TestHttpServer::Request> seen = server.Requests();
    ASSERT_EQ(seen.size(), 2);
    for (const TestHttpServer::Request& r : seen) {
        EXPECT_EQ(r.method, "GET");
        EXPECT_EQ(r.target, "/ok");
        EXPECT_EQ(r.Header("User-Agent"), "Mozilla/4.0 (compatible; MSIE 4.01; Windows NT)");
        EXPECT_FALSE(r.HasHeader("Content-Type"));
        EXPECT_FALSE(r.HasHeader("Content-Length"));
        // libcurl adds an Accept header by default, so its absence shows that the fetcher takes it
        // out.
        EXPECT_FALSE(r.HasHeader("Accept")) << "no accept types: " << r.Header("Accept");
        EXPECT_TRUE(r.body.empty());
    }
    // The client's port identifies its TCP connection: a second connection open beside or after
    // the first would normally come from another port.
    EXPECT_EQ(seen[0].remotePort, seen[1].remotePort) << "the second page came over the same connection";
    EXPECT_EQ(messages.Count(), 0);
}

TEST_F(FetchTest, ObjectGoesOutExactlyAsGiven) {
    HttpFetcher f(Settings::Net());
    // Each object holds something a URL library may tidy up: the plus signs and the leading "&",
    // the dot segments, the escaped letter %41, and a question mark with nothing behind it. No
    // route exists for them, so the results are ignored and only the targets seen by the server
    // count.
    const QStringList objects{
        QStringLiteral("/q?&d=t&s=111111.DE+222222.F+333333.SG"),
        QStringLiteral("/dab/channel/detailanz_main.html?&set+ABCD.ETR=on"),
        QStringLiteral("/a/../b/./c?x=%41%2B&y=a+b"),
        QStringLiteral("/path?"),
    };
    for (const QString& o : objects)
        Fetch(f, o);
    EXPECT_EQ(server.Targets(), objects);
}

TEST_F(FetchTest, EmptyBodyAndUmlaut) {
    HttpFetcher f(Settings::Net());
    EXPECT_EQ(Fetch(f, QStringLiteral("/empty")), 0);
    EXPECT_TRUE(f.response.isEmpty());
    // Byte 0xF6 is "ö" in windows-1252, which applies because neither header nor page names a set.
    // Five bytes give five characters here; in UTF-8 it would be six bytes.
    const FetchResult umlaut = Result(f, QStringLiteral("/umlaut"));
    EXPECT_EQ(umlaut.code, 0);
    EXPECT_EQ(umlaut.text, QStringLiteral("schön"));
    EXPECT_EQ(f.response, QStringLiteral("schön"));
    EXPECT_EQ(umlaut.charset, QStringLiteral("windows-1252"));
    EXPECT_EQ(umlaut.bytes, 5);
    EXPECT_EQ(umlaut.status, 200);
    EXPECT_TRUE(umlaut.errorText.isEmpty());
    EXPECT_EQ(messages.Count(), 0);
}

TEST_F(FetchTest, LongBodiesArriveByteForByte) {
    HttpFetcher f(Settings::Net());
    for (const char* kind : {"/bytes/", "/chunked/"}) {
        // The sizes sit just below, at and above 1024, at its double, and far beyond a single
        // network read.
        for (int n : {1023, 1024, 1025, 2048, 300000}) {
            SCOPED_TRACE(std::string(kind) + std::to_string(n));
            const std::string sent = Bytes(size_t(n));
            ASSERT_EQ(Fetch(f, QLatin1String(kind) + QString::number(n)), 0);
            // One character per byte must come out, including for bytes to which windows-1252
            // assigns no character.
            EXPECT_EQ(f.response.size(), n);
            EXPECT_EQ(f.response, Cp1252::Decode(sent.data(), qsizetype(sent.size())));
        }
    }
    EXPECT_EQ(messages.Count(), 0);
}

TEST_F(FetchTest, DeclaredCharacterSetsGiveTheSameText) {
    const QString text = QStringLiteral("<p>Grüße, schön: 5 €</p>");
    HttpFetcher f(Settings::Net());
    for (const char* path : {"/utf8/header", "/utf8/header-quoted", "/utf8/xml", "/utf8/meta",
                             "/utf8/meta-equiv", "/utf8/bom"}) {
        SCOPED_TRACE(path);
        const FetchResult r = Result(f, QLatin1String(path));
        ASSERT_EQ(r.code, 0);
        // Only the end is compared, because some of these pages have an XML declaration or an HTML
        // head before the common words.
        EXPECT_TRUE(r.text.endsWith(text)) << r.text.toStdString();
        // The mark serves to detect the encoding and must not remain as an invisible first
        // character of the text.
        EXPECT_FALSE(r.text.contains(QChar(0xFEFF)));
        EXPECT_EQ(r.charset, QStringLiteral("utf-8"));
    }
    struct Case {
        const char* path;
        QString text;
    };
    const Case others[] = {
        {"/header-wins", QStringLiteral("<?xml version=\"1.0\"?>ö")},
        {"/xml-iso", QStringLiteral("<?xml version='1.0' encoding='ISO-8859-1'?>€ö")},
        {"/koi8", QStringLiteral("Привет")},
        {"/unknown-set", QStringLiteral("€ö")},
        {"/meta-in-text", QStringLiteral("<meta charset=utf-8>ö")},
    };
    for (const Case& c : others) {
        SCOPED_TRACE(c.path);
        ASSERT_EQ(Fetch(f, QLatin1String(c.path)), 0);
        EXPECT_EQ(f.response, c.text);
    }
    EXPECT_EQ(messages.Count(), 0);
}

TEST_F(FetchTest, OtherStatusGivesFiveWithMessage104AndNoRedirect) {
    HttpFetcher f(Settings::Net());
    for (int status : {302, 404, 500}) {
        SCOPED_TRACE(status);
        // Clearing at the start of each round lets the message list be compared as a whole, which
        // also proves that exactly one was shown.
        messages.Clear();
        const FetchResult r = Result(f, QStringLiteral("/status%1").arg(status));
        EXPECT_EQ(r.code, 5);
        EXPECT_TRUE(r.text.isEmpty());
        EXPECT_TRUE(f.response.isEmpty());
        EXPECT_EQ(r.status, status);
        EXPECT_EQ(messages.Texts(), QStringList{ServerError(status)});
        EXPECT_EQ(messages.All().front().buttons, MessageButtons::Ok);
        // The error must not stick to the fetcher: the same object has to deliver the next page
        // normally.
        ExpectWorks(f);
    }
    EXPECT_FALSE(server.Targets().contains(QStringLiteral("/target")));
}

TEST_F(FetchTest, InternetErrorsGiveOneWithMessage105) {
    HttpFetcher f(Settings::Net());
    // Cut short: what arrived stays in response.
    messages.Clear();
    EXPECT_EQ(Fetch(f, QStringLiteral("/short")), 1);
    EXPECT_EQ(f.response, QString(500, QLatin1Char('x')));
    ASSERT_EQ(messages.Count(), 1);
    EXPECT_TRUE(IsInternetError(messages.Texts().first()));
    ExpectWorks(f);

    // Refused.
    messages.Clear();
    // The port was picked as one without a listener, so the connection is refused at once and no
    // time-out is involved.
    EXPECT_EQ(f.Fetch(QStringLiteral("127.0.0.1"), TestHttpServer::UnusedPort(), QStringLiteral("/")), 1);
    ASSERT_EQ(messages.Count(), 1);
    EXPECT_TRUE(IsInternetError(messages.Texts().first()));
    EXPECT_TRUE(f.response.isEmpty());
    ExpectWorks(f);

    // A stall past the (short) stall time-out.
    messages.Clear();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Fetch(f, QStringLiteral("/stall")), 1);
    const auto took = std::chrono::steady_clock::now() - start;
    // The lower bound sits a little under the one-second limit to allow for coarse timers. The
    // upper bound stays below the server's ten-second wait, so the end can only have come from the
    // client.
    EXPECT_GE(took, 900ms);
    EXPECT_LT(took, 6s);
    EXPECT_EQ(f.response, QStringLiteral("begun"));
    ASSERT_EQ(messages.Count(), 1);
    EXPECT_TRUE(IsInternetError(messages.Texts().first()));
    EXPECT_TRUE(messages.Texts().first().contains(QStringLiteral("1 Sekunden lang keine Daten")))
        << messages.Texts().first().toStdString();
    ExpectWorks(f);

    // Stalls on a connection kept from the page before are stalls too, not
    // connect time-outs, whether the head came or not.
    for (const char* path : {"/stall-half", "/stall-head", "/stall"}) {
        SCOPED_TRACE(path);
        // This page first leaves an open connection behind, so that the stalling request has no
        // connect phase of its own.
        ExpectWorks(f);
        messages.Clear();
        EXPECT_EQ(Fetch(f, QLatin1String(path)), 1);
        ASSERT_EQ(messages.Count(), 1);
        // The full text is compared, so a stall reported as a failed connect would be noticed.
        EXPECT_EQ(
            messages.Texts().first(),
            LoadText(IDS_INTERNET_ERROR) +
                QStringLiteral("Zeitüberschreitung: 127.0.0.1 hat 1 Sekunden lang keine Daten geschickt.") +
                Literals::InternetErrorHint);
    }
    // The last two requests are the plain page and the stalling one after it. Equal client ports
    // confirm that the loop really tested a kept connection.
    const QList<TestHttpServer::Request> seen = server.Requests();
    EXPECT_EQ(seen[seen.size() - 1].remotePort, seen[seen.size() - 2].remotePort)
        << "the connection was reused";
    ExpectWorks(f);

    // No server in the address.
    messages.Clear();
    // An empty host and a scheme other than HTTP or HTTPS end with the same code and kind of
    // message as a network failure.
    EXPECT_EQ(f.FetchUrl(QStringLiteral("http:///news.html")), 1);
    EXPECT_EQ(f.FetchUrl(QStringLiteral("ftp://127.0.0.1/news.html")), 1);
    ASSERT_EQ(messages.Count(), 2);
    EXPECT_TRUE(IsInternetError(messages.Texts()[0]));
    EXPECT_TRUE(IsInternetError(messages.Texts()[1]));
    ExpectWorks(f);

    // A port that cannot be is named as such.
    for (const char* port : {"99999", "0", "80a"}) {
        // The three values are a number above the range, one below it, and digits followed by a
        // letter. Each must be quoted in the message as it was written.
        messages.Clear();
        const QString url = QStringLiteral("http://127.0.0.1:%1/news.html").arg(QLatin1String(port));
        EXPECT_EQ(f.FetchUrl(url), 1);
        EXPECT_EQ(messages.Texts(),
                  QStringList{LoadText(IDS_INTERNET_ERROR) + "Die Adresse \u201E" + url +
                              "\u201C nennt einen ungültigen Port \u201E" + port +
                              "\u201C: erlaubt sind 1 bis 65535." + Literals::InternetErrorHint});
    }
    ExpectWorks(f);
}

// A server that answers every connection with fixed bytes, whatever was asked:
// for answers that are no proper HTTP.
class RawAnswerServer {
public:
    // The handler reads the bytes through the object's own address, so the object must stay where
    // it was built. The bytes are declared before the server and therefore exist before a
    // connection can arrive and outlive the server on destruction.
    explicit RawAnswerServer(std::string answer)
        : bytes(std::move(answer)), server(
                                        [this](int c) {
                                            // The request is taken off the socket before
                                            // answering, because closing with unread data can
                                            // reset the connection and lose the answer.
                                            // MSG_NOSIGNAL turns writing to a client that has hung
                                            // up into an error instead of a signal that would end
                                            // the test program.
                                            char request[4096];
                                            (void)!::recv(c, request, sizeof request, 0);
                                            (void)!::send(c, bytes.data(), bytes.size(), MSG_NOSIGNAL);
                                        },
                                        4) {}
    int Port() const { return server.Port(); }

private:
    std::string bytes;
    RawSocketServer server;
};

// The common failures have German texts of their own; curl's English stays out.
TEST_F(FetchTest, CommonFailuresAreToldInGerman) {
    struct {
        const char* name;
        std::string answer; // empty: nobody listens
        QString text;
    } cases[] = {
        {"refused", "",
         "Keine Verbindung zu 127.0.0.1, Port %1: der Server lehnt ab oder ist nicht erreichbar."},
        {"HTTP/0.9", "eine Antwort ohne Kopf\n",
         "Die Antwort von 127.0.0.1 hat keine gültige HTTP-Statuszeile (etwa eine HTTP/0.9-Antwort)."},
        {"header too long", "HTTP/1.1 200 OK\r\nX-Lang: " + std::string(400000, 'a') + "\r\n\r\nx",
         "Der Kopf der Antwort von 127.0.0.1 ist zu lang (oder der Arbeitsspeicher reicht nicht)."},
        {"malformed head", "HTTP/1.1 200 OK\r\nZeile ohne Doppelpunkt\r\n\r\nx",
         "Die Antwort von 127.0.0.1 ist keine gültige HTTP-Antwort."},
        {"cut short", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nkurz",
         "Die Seite von 127.0.0.1 kam unvollständig an: die Verbindung endete vorher."},
    };
    HttpFetcher f(Settings::Net());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The optional is local to the round, so each raw server is gone before the next case
        // starts. For the case with an empty answer it stays empty and the unused port is kept.
        std::optional<RawAnswerServer> raw;
        int port = TestHttpServer::UnusedPort();
        if (!c.answer.empty()) {
            raw.emplace(c.answer);
            port = raw->Port();
        }
        ASSERT_GT(port, 0);
        messages.Clear();
        EXPECT_EQ(f.Fetch(QStringLiteral("127.0.0.1"), port, QStringLiteral("/")), 1);
        // Only the refused case carries a placeholder for the port. QString::arg on a text without
        // one would log a warning, hence the check.
        EXPECT_EQ(messages.Texts(), QStringList{LoadText(IDS_INTERNET_ERROR) +
                                                (c.text.contains("%1") ? c.text.arg(port) : c.text) +
                                                Literals::InternetErrorHint});
    }
    // HTTPS to a server that speaks plain HTTP: the handshake fails.
    messages.Clear();
    // The fixture's server takes the TLS greeting for a broken HTTP request and cannot answer it
    // as TLS.
    EXPECT_EQ(f.FetchUrl(QStringLiteral("https://127.0.0.1:%1/ok").arg(server.Port())), 1);
    EXPECT_EQ(messages.Texts(),
              QStringList{LoadText(IDS_INTERNET_ERROR) +
                          "Die verschlüsselte Verbindung (TLS) zu 127.0.0.1 kam nicht zustande." +
                          Literals::InternetErrorHint});
    // The rare rest: a German sentence with curl's own text in parentheses.
    EXPECT_EQ(CurlErrors::Text(CURLE_FTP_WEIRD_PASV_REPLY, "h", 1, "FTP: weird PASV reply"),
              "Fehler der Verbindungsbibliothek Nr. 13 (FTP: weird PASV reply).");
    // Calling the text function directly avoids a real name lookup, whose outcome would depend on
    // the machine's network. Curl's English text is passed in and must not show up in the result.
    EXPECT_EQ(CurlErrors::Text(CURLE_COULDNT_RESOLVE_HOST, "kurse.example", 80, "Could not resolve host"),
              "Der Server kurse.example wurde nicht gefunden: der Name ist unbekannt.");
}

TEST_F(FetchTest, PagesAboveTheCapAreInternetErrors) {
    WriteNet(QStringLiteral("MaxPageBytes=100000\r\n"));
    HttpFetcher f(Settings::Net());
    EXPECT_EQ(f.Limits().maxPageBytes, 100000);
    // The first page announces a length one byte above the cap. The second is chunked and
    // announces none, so its size shows only as data arrives: three pieces of 100000, of which the
    // first alone still fits.
    for (const char* path : {"/bytes/100001", "/chunked/300000"}) {
        SCOPED_TRACE(path);
        messages.Clear();
        EXPECT_EQ(Fetch(f, QLatin1String(path)), 1);
        ASSERT_EQ(messages.Count(), 1);
        EXPECT_TRUE(IsInternetError(messages.Texts().first()));
        EXPECT_TRUE(messages.Texts().first().contains(QStringLiteral("100000 Bytes")));
        ExpectWorks(f);
    }
    // The cap is inclusive: a page of exactly that many bytes is delivered whole.
    EXPECT_EQ(Fetch(f, QStringLiteral("/bytes/100000")), 0);
    EXPECT_EQ(f.response.size(), 100000);
}

TEST_F(FetchTest, CancelStopsATransferSilently) {
    // The stall limit is raised far above the test's time bound, so only the flag can end the
    // transfer in time.
    WriteNet(QStringLiteral("StallTimeoutSeconds=30\r\n"));
    HttpFetcher f(Settings::Net());
    std::atomic<bool> cancel{false};
    f.SetCancelFlag(&cancel);
    // The flag is set from a second thread because the fetch blocks this one. The 300 ms let the
    // transfer begin first, and the check for at least 250 ms elapsed confirms that it was really
    // under way.
    std::thread closer([&] {
        std::this_thread::sleep_for(300ms);
        cancel.store(true);
    });
    const auto start = std::chrono::steady_clock::now();
    const FetchResult r = Result(f, QStringLiteral("/stall"));
    EXPECT_EQ(r.code, 1);
    // Well before the stall's time-out, with room for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_GE(r.elapsedMs, 250);
    // A std::thread that is still joinable when destroyed ends the program, so it is joined before
    // the test leaves this scope.
    closer.join();
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(messages.Count(), 0);
    // While the flag stays set nothing goes out.
    const int requests = server.RequestCount();
    // The code is the one for an internet error, but the server's count does not rise: the flag is
    // looked at before a request is sent. No message appears either.
    EXPECT_EQ(Fetch(f, QStringLiteral("/ok")), 1);
    EXPECT_EQ(server.RequestCount(), requests);
    EXPECT_EQ(messages.Count(), 0);
    cancel.store(false);
    // Cancelling is a state of the flag and not of the fetcher, so clearing the flag is enough to
    // use it again.
    ExpectWorks(f);
}

// HTTPS is verified: a server with a certificate nobody vouches for is refused.
TEST_F(FetchTest, HttpsWithAnUntrustedCertificateIsAnInternetError) {
    QTemporaryDir certDir;
    const QString cert = certDir.filePath(QStringLiteral("cert.pem"));
    const QString key = certDir.filePath(QStringLiteral("key.pem"));
    QProcess openssl;
    // The certificate is self-signed and names the right address. The name therefore matches, and
    // the missing trust is what remains to be refused.
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
                   QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("1"),
                   QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")});
    // Without a working openssl program there is nothing to test against, so the test is skipped
    // and not failed.
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        GTEST_SKIP() << "openssl could not make a certificate";
    httplib::SSLServer tls(cert.toLocal8Bit().constData(), key.toLocal8Bit().constData());
    std::atomic<int> served{0};
    tls.Get("/", [&](const httplib::Request&, httplib::Response& res) {
        ++served;
        res.set_content("secret", "text/plain");
    });
    // Binding before the thread starts makes the port known here, while the accept loop runs
    // elsewhere.
    const int port = tls.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread t([&] { tls.listen_after_bind(); });
    // Waits until the server accepts connections, for at most 500 times 2 ms, about one second.
    for (int i = 0; i < 500 && !tls.is_running(); ++i)
        std::this_thread::sleep_for(2ms);

    HttpFetcher f(Settings::Net());
    EXPECT_EQ(f.FetchUrl(QStringLiteral("https://127.0.0.1:%1/").arg(port)), 1);
    ASSERT_EQ(messages.Count(), 1);
    EXPECT_TRUE(IsInternetError(messages.Texts().first()));
    EXPECT_TRUE(messages.Texts().first().contains(
        QStringLiteral("Das Zertifikat von 127.0.0.1 ist nicht vertrauenswürdig")))
        << messages.Texts().first().toStdString();
    // The handler never ran, so the fetcher broke off during the handshake and sent no request
    // over the unverified connection.
    EXPECT_EQ(served.load(), 0);
    // The listening call returns only once the server is stopped, so joining first would wait
    // forever.
    tls.stop();
    t.join();
    ExpectWorks(f);
}

} // namespace
