// The texts that go into a request come from settings: a CR, LF or NUL in
// any of them is refused before anything goes out, with a message naming the
// setting; what does go out is one request line with one Host, as the bytes on
// a plain socket show. Script= names a file of the program directory only.
#include "MessageRecorder.h"
#include "RawSocketServer.h"
#include "TestDirs.h"

#include "model/WatchList.h"
#include "net/HttpFetcher.h"
#include "net/RequestText.h"
#include "storage/Settings.h"
#include "update/QuoteSource.h"
#include "update/SecuritySearch.h"
#include "update/SourceRun.h"
#include "update/UpdateRuns.h"

#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

namespace {

// Answers every connection with one small JSON page and keeps every byte it
// received, so that a second request or header smuggled in shows.
class RecordingSocketServer {
public:
    RecordingSocketServer() : server([this](int c) { Serve(c); }) {}
    int Port() const { return server.Port(); }
    QByteArray Received() const {
        QMutexLocker lock(&mutex);
        return received;
    }
    void Clear() {
        QMutexLocker lock(&mutex);
        received.clear();
    }

private:
    void Serve(int c) {
        // Everything the client sends within a moment, whatever it looks like.
        QByteArray bytes;
        for (;;) {
            pollfd in{c, POLLIN, 0};
            if (::poll(&in, 1, bytes.contains("\r\n\r\n") ? 150 : 2000) <= 0)
                break;
            char chunk[4096];
            const ssize_t n = ::recv(c, chunk, sizeof chunk, 0);
            if (n <= 0)
                break;
            bytes.append(chunk, n);
        }
        {
            QMutexLocker lock(&mutex);
            received += bytes;
        }
        const std::string body = "{\"price\": 12.5}";
        const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                   std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        (void)!::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
    }
    mutable QMutex mutex;
    QByteArray received;
    RawSocketServer server; // last: its thread stops before the rest goes
};

int Count(const QByteArray& bytes, const QByteArray& what) {
    return int(bytes.count(what));
}

} // namespace

TEST(RequestText, FindsTheFirstBreakerAndNamesItInTheRefusal) {
    EXPECT_EQ(RequestText::Breaker(u"Mozilla/5.0 (X11)"), -1);
    EXPECT_EQ(RequestText::Breaker(u"a\r\nb"), 1);
    EXPECT_EQ(RequestText::Breaker(QStringView(u"ab\0c", 4)), 2);
    EXPECT_EQ(RequestText::Breaker(QByteArrayView("x\ny")), 1);
    EXPECT_EQ(
        RequestText::Refusal(QStringLiteral("\u201EUserAgent=\u201C in sources/x.ini"), u'\n'),
        QStringLiteral("\u201EUserAgent=\u201C in sources/x.ini enthält einen Zeilenvorschub (LF); so geht "
                       "keine Anfrage hinaus."));
    EXPECT_TRUE(
        RequestText::Refusal(QStringLiteral("X"), u'\r').contains(QStringLiteral("Wagenrücklauf (CR)")));
    EXPECT_TRUE(RequestText::Refusal(QStringLiteral("X"), u'\0').contains(QStringLiteral("NUL-Zeichen")));
}

// Every text of a source that goes into a request, with a CR LF or a NUL as
// QSettings reads it from the file (escaped as \r\n and \0): nothing goes out,
// the run and the check of --source name the setting. A symbol with a line
// break goes in percent-encoded: one request line, one Host.
TEST(RequestSplitting, EverySourceTextIsCheckedWhereTheRequestIsMade) {
    RecordingSocketServer server;
    ASSERT_GT(server.Port(), 0);
    const QByteArray authority = "127.0.0.1:" + QByteArray::number(server.Port());
    struct Case {
        const char* name;
        QByteArray source;   // [Source] lines beside Format=json
        QByteArray hosts;    // [Hosts] local=
        QStringList symbols; // the securities of the list
        const char* setting; // named in the refusal; nullptr: the request goes out
        const char* character;
        bool oneSymbolClean = false; // --source asks for the first symbol alone: it goes out
    };
    const Case cases[] = {
        {"Url CR LF",
         "Url=http://" + authority + "/q?s={symbol}\\r\\nHost: evil.example\n",
         "",
         {"XYZ"},
         "\u201EUrl=\u201C in sources/local.ini",
         "Wagenrücklauf (CR)"},
        {"Url LF",
         "Url=http://" + authority + "/q?s={symbol}\\nGET /zweite HTTP/1.1\n",
         "",
         {"XYZ"},
         "\u201EUrl=\u201C in sources/local.ini",
         "Zeilenvorschub (LF)"},
        {"Url NUL",
         "Url=http://" + authority + "/q?s={symbol}\\0&mehr=1\n",
         "",
         {"XYZ"},
         "\u201EUrl=\u201C in sources/local.ini",
         "NUL-Zeichen"},
        {"Join CR LF",
         "Url=http://" + authority + "/q?s={symbols}\nJoin=\"\\r\\nHost: evil.example\\r\\n\"\n",
         "",
         {"XYZ", "ABC"},
         "\u201EJoin=\u201C in sources/local.ini",
         "Wagenrücklauf (CR)",
         true},
        {"UserAgent CR LF",
         "Url=http://" + authority + "/q?s={symbol}\nUserAgent=Agent\\r\\nHost: evil.example\n",
         "",
         {"XYZ"},
         "\u201EUserAgent=\u201C in sources/local.ini",
         "Wagenrücklauf (CR)"},
        {"UserAgent NUL",
         "Url=http://" + authority + "/q?s={symbol}\nUserAgent=Agent\\0Rest\n",
         "",
         {"XYZ"},
         "\u201EUserAgent=\u201C in sources/local.ini",
         "NUL-Zeichen"},
        {"Hosts CR LF",
         "Url=http://example.invalid/q?s={symbol}\n",
         "http://" + authority + "/x\\r\\nHost: evil.example",
         {"XYZ"},
         "\u201Elocal=\u201C in [Hosts] von Settings.ini",
         "Wagenrücklauf (CR)"},
        {"symbol CR LF",
         "Url=http://" + authority + "/q?s={symbol}\nSymbol=list\n",
         "",
         {"AB\r\nHOST: EVIL"},
         nullptr,
         nullptr},
        {"plain",
         "Url=http://" + authority + "/q?s={symbol}\nUserAgent=Agent 1.0\n",
         "",
         {"XYZ"},
         nullptr,
         nullptr},
    };
    // One request as it must look: one request line, one Host, one end of the head.
    const auto expectRequests = [](const QByteArray& bytes, int requests) {
        EXPECT_EQ(Count(bytes, " HTTP/1.1\r\n"), requests) << bytes.toStdString();
        EXPECT_EQ(Count(bytes, "\r\nHost: "), requests) << bytes.toStdString();
        EXPECT_EQ(Count(bytes.toLower(), "host:"), requests) << bytes.toStdString();
        EXPECT_EQ(Count(bytes, "\r\n\r\n"), requests) << bytes.toStdString();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageRecorder messages;
        TempProgramDir dir(true);
        QDir().mkpath(dir.File(QStringLiteral("sources")));
        dir.Write(QStringLiteral("sources/local.ini"),
                  "[Source]\n" + c.source + "Format=json\n[Fields]\nprice=price\n");
        dir.Write(QStringLiteral("Settings.ini"),
                  "[Services]\nGermanWkn=local\nGerman=local\nUs=local\nOther=local\n" +
                      (c.hosts.isEmpty() ? QByteArray() : "[Hosts]\nlocal=" + c.hosts + "\n"));
        const QString refusal =
            c.setting ? QString::fromUtf8(c.setting) + QStringLiteral(" enthält ein") +
                            (QByteArray(c.character).startsWith("NUL") ? QString() : QStringLiteral("en")) +
                            QLatin1Char(' ') + QString::fromUtf8(c.character) +
                            QStringLiteral("; so geht keine Anfrage hinaus.")
                      : QString();

        // The run.
        server.Clear();
        WatchList w;
        for (const QString& s : c.symbols)
            w.FindOrAddStock(s);
        QuoteUpdateRun(&w);
        if (c.setting) {
            EXPECT_TRUE(server.Received().isEmpty()) << server.Received().toStdString();
            EXPECT_EQ(messages.Count(), 1);
            EXPECT_TRUE(messages.Texts().value(0).contains(refusal))
                << messages.Texts().value(0).toStdString();
            EXPECT_TRUE(w.entries[0]->Quote().price.isEmpty());
        } else {
            expectRequests(server.Received(), 1);
            EXPECT_EQ(messages.Count(), 0) << messages.Texts().join('\n').toStdString();
            EXPECT_EQ(w.entries[0]->Quote().price, QStringLiteral("12.50"));
        }

        // The check of --source, with the first symbol.
        server.Clear();
        QuoteSource source;
        QString error;
        ASSERT_TRUE(QuoteSource::Load(QStringLiteral("local"), source, error)) << error.toStdString();
        const SourceProbe probe = ProbeQuoteSource(source, c.symbols.first(), false);
        if (c.setting && !c.oneSymbolClean) {
            EXPECT_TRUE(server.Received().isEmpty()) << server.Received().toStdString();
            EXPECT_EQ(probe.result.code, HttpFetcher::InternetError);
            EXPECT_EQ(probe.result.errorText, refusal) << "--source refuses it as the run does";
        } else {
            expectRequests(server.Received(), 1);
            EXPECT_EQ(probe.result.code, HttpFetcher::PageRead);
        }
    }
}

// The address of a built-in service and of the news come from settings too.
TEST(RequestSplitting, BuiltInServicesAndTheNewsAreCheckedToo) {
    RecordingSocketServer server;
    ASSERT_GT(server.Port(), 0);
    MessageRecorder messages;
    HttpFetcher f(Settings::Net());
    const QString news = QStringLiteral("http://127.0.0.1:%1/news\r\nHost: evil.example").arg(server.Port());
    EXPECT_EQ(f.FetchUrl(news, QStringLiteral("Die Adresse der Nachrichten")), HttpFetcher::InternetError);
    ASSERT_EQ(messages.Count(), 1);
    EXPECT_TRUE(messages.Texts().first().contains(
        QStringLiteral("Die Adresse der Nachrichten enthält einen Wagenrücklauf (CR)")))
        << messages.Texts().first().toStdString();

    UrlParts parts;
    parts.server = QStringLiteral("127.0.0.1");
    parts.port = server.Port();
    parts.object = QStringLiteral("/q?s=A\nB");
    f.SetQuiet(true);
    EXPECT_EQ(f.Fetch(parts).errorText,
              QStringLiteral("Die Adresse enthält einen Zeilenvorschub (LF); so geht keine Anfrage hinaus."));
    f.SetUserAgent(QByteArray("ok\r\nX: y"), QStringLiteral("Die Kennung"));
    parts.object = QStringLiteral("/q");
    EXPECT_EQ(f.Fetch(parts).errorText,
              QStringLiteral("Die Kennung enthält einen Wagenrücklauf (CR); so geht keine Anfrage hinaus."));
    f.SetUserAgent({});
    EXPECT_EQ(f.Fetch(parts).code, HttpFetcher::PageRead);
    const QByteArray bytes = server.Received();
    EXPECT_EQ(Count(bytes, " HTTP/1.1\r\n"), 1) << bytes.toStdString();
    EXPECT_TRUE(bytes.startsWith("GET /q HTTP/1.1\r\n")) << bytes.toStdString();
}

// A search source: its agent is refused like a quote source's, the typed
// text goes in percent-encoded.
TEST(RequestSplitting, TheSearchIsCheckedToo) {
    RecordingSocketServer server;
    ASSERT_GT(server.Port(), 0);
    TempProgramDir dir(true);
    QDir().mkpath(dir.File(QStringLiteral("sources")));
    const QByteArray url = "Url=http://127.0.0.1:" + QByteArray::number(server.Port()) + "/s?q={query}\n";
    const auto search = [&](const QByteArray& agent, const QString& typed) {
        dir.Write(QStringLiteral("sources/finder.ini"),
                  "[Source]\nKind=search\n" + url + agent +
                      "Format=json\n[Fields]\nrecords=quotes\nsymbol=s\n");
        QuoteSource source;
        QString error;
        EXPECT_TRUE(QuoteSource::Load(QStringLiteral("finder"), source, error, QuoteSource::Kind::Search))
            << error.toStdString();
        return SecuritySearch::Run(source, typed);
    };
    const SearchOutcome refused = search("UserAgent=Agent\\r\\nHost: evil.example\n", QStringLiteral("SAP"));
    EXPECT_TRUE(
        refused.error.contains(QStringLiteral("\u201EUserAgent=\u201C in sources/finder.ini enthält einen "
                                              "Wagenrücklauf (CR); so geht keine Anfrage hinaus.")))
        << refused.error.toStdString();
    EXPECT_TRUE(server.Received().isEmpty()) << server.Received().toStdString();

    search("", QStringLiteral("SAP\r\nHost: evil.example"));
    const QByteArray bytes = server.Received();
    EXPECT_EQ(Count(bytes, " HTTP/1.1\r\n"), 1) << bytes.toStdString();
    EXPECT_EQ(Count(bytes.toLower(), "host:"), 1) << bytes.toStdString();
    EXPECT_TRUE(bytes.startsWith("GET /s?q=SAP%0D%0AHost%3A%20evil.example HTTP/1.1\r\n"))
        << bytes.toStdString();
}

TEST(QuoteSourceScript, NamesAFileOfTheProgramDirectoryOnly) {
    TempProgramDir dir(true);
    QDir().mkpath(dir.File(QStringLiteral("sources")));
    for (const char* script : {"../../../etc/passwd", "/etc/passwd", "sub/seite.tsd", ".."}) {
        SCOPED_TRACE(script);
        dir.Write(QStringLiteral("sources/local.ini"),
                  QByteArray("[Source]\nUrl=http://127.0.0.1/q?s={symbol}\nScript=") + script + "\n");
        QuoteSource source;
        QString error;
        EXPECT_FALSE(QuoteSource::Load(QStringLiteral("local"), source, error));
        EXPECT_TRUE(
            error.contains(QStringLiteral("Script=") + QString::fromUtf8(script) +
                           QStringLiteral(": erlaubt ist nur der Name einer Datei im Programmverzeichnis")))
            << error.toStdString();
    }
    dir.Write(QStringLiteral("sources/local.ini"),
              "[Source]\nUrl=http://127.0.0.1/q?s={symbol}\nScript=stooq.tsd\n");
    QuoteSource source;
    QString error;
    EXPECT_TRUE(QuoteSource::Load(QStringLiteral("local"), source, error)) << error.toStdString();
}
