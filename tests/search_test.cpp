// Finding a security by name, ticker, ISIN or WKN: the search source as a
// file (the shipped yahoo_search), its answers read from fixtures written
// after the service's description, the request that a typed text makes
// (nothing typed can change or split it), the worker that keeps only the
// newest text, the simulator's search and tickora-update --search.
#include "MarketSimulator.h"
#include "TestDirs.h"
#include "TestHttpServer.h"
#include "WaitFor.h"

#include "update/QuoteSource.h"
#include "update/SearchWorker.h"
#include "update/SecuritySearch.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// A program directory with the shipped sources; Settings.ini points the
// search at a local server.
class SearchTest : public ::testing::Test {
protected:
    // SetUp() copies the shipped source files into the temporary directory, so a test can add or
    // overwrite files under sources/ without touching the source tree. It writes no Settings.ini
    // itself: a test calls PointAt() for that before it loads a source or lets a request go out.
    void SetUp() override {
        QDir().mkpath(dir.File(QStringLiteral("sources")));
        // TICKORA_SOURCE_DIR must be defined as a string literal, since it is joined with the path
        // at compile time.
        const QDir shipped(QStringLiteral(TICKORA_SOURCE_DIR "/data/sources"));
        for (const QString& name : shipped.entryList(QDir::Files))
            QFile::copy(shipped.filePath(name), dir.File(QStringLiteral("sources/") + name));
    }
    // The short timeouts keep a test with a dead address from hanging. The text in extra lands
    // behind the [Net] keys, so it either continues that section or opens one of its own, as
    // [Search] does below.
    void PointAt(const QString& authority, const QString& extra = {}) {
        // QSettings takes a file of the same size and second for the one it
        // read: every version of the file is longer by more than an address
        // can differ.
        dir.Write(QStringLiteral("Settings.ini"),
                  ("[Hosts]\r\nyahoo_search=http://" + authority +
                   "\r\n[Net]\r\nConnectTimeoutSeconds=2\r\n" + "StallTimeoutSeconds=2\r\n" + extra +
                   "\r\n;" + QString(64 * ++versions, QLatin1Char(' ')) + "\r\n")
                      .toUtf8());
    }
    // Counts the writes of Settings.ini. The padding grows by 64 blanks each time (64, 128, 192)
    // and stands behind a semicolon, so it is an INI comment and changes no setting.
    int versions = 0;
    // Uses EXPECT rather than ASSERT because a fatal assertion can only return from a void
    // function. After a failed load the test goes on with whatever Load() left in s.
    QuoteSource Shipped() {
        QuoteSource s;
        QString error;
        EXPECT_TRUE(QuoteSource::Load(QStringLiteral("yahoo_search"), s, error, QuoteSource::Kind::Search))
            << error.toStdString();
        return s;
    }
    TempProgramDir dir;
};

// Reads a page without any request, through the same SecuritySearch::Matches() for fixtures and
// literal texts. With errorOut given, a successful read empties it, so a message left by an
// earlier call cannot be taken for a new one; without it a failure is dropped and only the list
// tells.
QList<SearchMatch> MatchesOf(const QuoteSource& source, const QByteArray& page, QString* errorOut = nullptr) {
    QList<SearchMatch> out;
    QString error;
    const bool read = SecuritySearch::Matches(source, QString::fromUtf8(page), out, error);
    if (errorOut)
        *errorOut = read ? QString() : error;
    return out;
}

// The address only completes the settings: the pages come from fixtures or literals, so the test
// needs no server.
TEST_F(SearchTest, TheShippedSourceReadsNamesMissingFieldsAndLeavesOutWhatIsNotTraded) {
    PointAt(QStringLiteral("127.0.0.1:9"));
    const QuoteSource s = Shipped();
    const QList<SearchMatch> expected = {
        {"SIE.DE", "Siemens Aktiengesellschaft", "XETRA", "EQUITY"}, // the long name wins
        {"SMEGF", "Siemens Energy ADR", "OTC Markets", "EQUITY"},    // the short one, trimmed
        {"EWG", "iShares MSCI Germany ETF", "PCX", "ETF"},           // no exchDisp: the code
        {"^GDAXI", "DAX P", "GER", "INDEX"},
    };
    EXPECT_EQ(MatchesOf(s, ReadFixture(QStringLiteral("search/names.json"))), expected)
        << "the private company and the blank symbol are left out, the order is the service's";
    EXPECT_TRUE(MatchesOf(s, ReadFixture(QStringLiteral("search/none.json"))).isEmpty());

    QString error;
    // A page that is no JSON and JSON without the expected list are two different errors. Only the
    // beginning of the first message is compared, which leaves its remainder free to change.
    EXPECT_TRUE(MatchesOf(s, "<html>Wartung</html>", &error).isEmpty());
    EXPECT_TRUE(error.startsWith(QStringLiteral("Die Antwort der Suchquelle ist kein JSON-Dokument")))
        << error.toStdString();
    MatchesOf(s, R"({"finance":{"result":null,"error":{"code":"Bad Request"}}})", &error);
    EXPECT_EQ(error, QStringLiteral("Die Antwort der Suchquelle enthält keine Liste unter „quotes“."));
}

TEST_F(SearchTest, KindsOfSecurityInGerman) {
    PointAt(QStringLiteral("127.0.0.1:9"));
    QStringList german;
    for (const SearchMatch& m : MatchesOf(Shipped(), ReadFixture(QStringLiteral("search/types.json"))))
        german.append(SecuritySearch::GermanType(m.type));
    // The comparison depends on the order of the fixture. The tenth match yields an empty text, so
    // callers of GermanType() must expect a kind without a German word.
    EXPECT_EQ(german, QStringList({"Aktie", "ETF", "Fonds", "Index", "Währung", "Kryptowährung", "Future",
                                   "Option", "Warrant", ""}));
    EXPECT_EQ(SecuritySearch::GermanType(QStringLiteral("Fund")), QStringLiteral("Fonds"));
}

// The ISIN is DE, three zeros, the WKN and a check digit. For 1a2b3c the letters are upper-cased
// and turned into numbers (A is 10, D is 13), giving 1314000110211312; doubling every second digit
// from the right and adding the digits gives 35, and 5 is missing to the next multiple of ten,
// hence DE0001A2B3C5. In the same way 716460 sums to 40 and gets a 0.
TEST_F(SearchTest, AWknIsAskedForAsItsGermanIsinWhereTheSourceKnowsNoWkns) {
    struct Case {
        const char* wkn;
        const char* isin;
    };
    // Real ones: Siemens, BMW, Allianz, and a WKN with letters.
    for (const Case& c : {Case{"716460", "DE0007164600"}, Case{"519000", "DE0005190003"},
                          Case{"840400", "DE0008404005"}, Case{"1a2b3c", "DE0001A2B3C5"}})
        EXPECT_EQ(SecuritySearch::GermanIsin(QLatin1String(c.wkn)), QLatin1String(c.isin)) << c.wkn;
    // The test trims before it calls IsWkn(), so nothing here promises that IsWkn() accepts blanks
    // around the text; trimming typed text is checked with AskedText() below.
    for (const char* yes : {"716460", " 716460 "})
        EXPECT_TRUE(SecuritySearch::IsWkn(QString::fromLatin1(yes).trimmed())) << yes;
    // Each text misses the form in another way: five or seven characters, a ticker suffix, six
    // letters without a digit, a blank inside, a whole ISIN. SIEMEN matters most, as a six-letter
    // name must stay a search by name.
    for (const char* no : {"71646", "7164600", "716460.DE", "SIEMEN", "71 460", "DE0007164600"})
        EXPECT_FALSE(SecuritySearch::IsWkn(QLatin1String(no))) << no;

    PointAt(QStringLiteral("127.0.0.1:9"));
    QuoteSource s = Shipped();
    // The conversion hangs on this flag of the shipped file; without it the WKN would be passed on
    // unchanged and the checks below would fail for a misleading reason.
    ASSERT_TRUE(s.wknAsIsin);
    QString note;
    EXPECT_EQ(SecuritySearch::AskedText(s, QStringLiteral(" 716460 "), &note),
              QStringLiteral("DE0007164600"));
    EXPECT_EQ(note, QStringLiteral("WKN 716460 gesucht als ISIN DE0007164600."));
    // Emptied first, since otherwise the text of the WKN call could still stand here and the check
    // below could not tell whether the second call wrote a note.
    note.clear();
    EXPECT_EQ(SecuritySearch::AskedText(s, QStringLiteral(" Siemens AG "), &note),
              QStringLiteral("Siemens AG"));
    EXPECT_TRUE(note.isEmpty());
    s.wknAsIsin = false; // a source that knows WKNs gets the WKN
    EXPECT_EQ(SecuritySearch::AskedText(s, QStringLiteral("716460")), QStringLiteral("716460"));
}

TEST_F(SearchTest, NothingTypedCanChangeOrSplitTheRequest) {
    TestHttpServer server;
    QMutex mutex;
    std::vector<std::string> asked;
    // The handler runs on a thread of the server, so the list it fills is shared with the test and
    // needs the mutex on both sides.
    server.Get("/v1/finance/search", [&](const httplib::Request& req, httplib::Response& res) {
        QMutexLocker lock(&mutex);
        asked.push_back(req.get_param_value("q"));
        // An ampersand let through unencoded would end q early: A&B=C would arrive as q=A with an
        // extra parameter B, making four instead of three.
        EXPECT_EQ(req.params.size(), 3u) << "q, quotesCount and newsCount, nothing more";
        EXPECT_EQ(req.get_param_value("newsCount"), "0");
        res.set_content(R"({"quotes":[{"symbol":"X","longname":"X AG"}]})", "application/json");
    });
    ASSERT_TRUE(server.Start());
    PointAt(server.Authority());
    const QString hostile = QStringLiteral("A&B=C#D+E%F G ÄÖÜß\r\nHost: evil\r\n/../?x");
    // Settings.ini has no [Search] section here, and the request still reaches the address given
    // for yahoo_search: that source is the default.
    const SearchOutcome outcome = SecuritySearch::Run(hostile);
    ASSERT_TRUE(outcome.answered) << outcome.error.toStdString();
    EXPECT_EQ(outcome.matches.size(), 1);
    ASSERT_EQ(server.Targets().size(), 1);
    // The raw target shows what went over the wire, the decoded q below that nothing was lost. A
    // blank becomes %20 and a typed plus %2B, because a bare plus in a query is commonly read as a
    // blank. Umlauts go in as UTF-8 bytes, so Ä is %C3%84, and CR LF is %0D%0A, which cannot end
    // the request line. Dots may stay, as the slashes around them are encoded.
    EXPECT_EQ(
        server.Targets().first(),
        QStringLiteral("/v1/finance/search?q=A%26B%3DC%23D%2BE%25F%20G%20%C3%84%C3%96%C3%9C%C3%9F%0D%0AHost"
                       "%3A%20evil%0D%0A%2F..%2F%3Fx&quotesCount=10&newsCount=0"));
    QMutexLocker lock(&mutex);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(QString::fromStdString(asked.front()), hostile) << "the service reads back what was typed";
}

TEST_F(SearchTest, FailuresSayWhyInGerman) {
    TestHttpServer server;
    server.Get("/v1/finance/search", [](const httplib::Request&, httplib::Response& res) {
        res.status = 500;
        res.set_content("{}", "application/json");
    });
    ASSERT_TRUE(server.Start());
    PointAt(server.Authority());
    SearchOutcome o = SecuritySearch::Run(QStringLiteral("Siemens"));
    EXPECT_FALSE(o.answered);
    EXPECT_EQ(o.status, 500);
    EXPECT_EQ(o.error, QStringLiteral("Die Suchquelle antwortete mit dem Status 500."));

    o = SecuritySearch::Run(QStringLiteral("   "));
    EXPECT_EQ(o.error, QStringLiteral("Bitte einen Suchbegriff eingeben."));
    // The one request counted is that of the status 500 above, so this also shows that a server
    // error is not followed by a second try.
    EXPECT_EQ(server.RequestCount(), 1) << "an empty text asks nothing";

    // Nothing listens on this port, so the failure comes from the connection and not from a
    // status. What follows the prefix is left unchecked.
    PointAt(QStringLiteral("127.0.0.1:") + QString::number(TestHttpServer::UnusedPort()));
    o = SecuritySearch::Run(QStringLiteral("Siemens"));
    EXPECT_FALSE(o.answered);
    EXPECT_TRUE(o.error.startsWith(QStringLiteral("Die Suche ging nicht durch: "))) << o.error.toStdString();

    // An empty Source= switches the search off, while a missing key means the default source.
    PointAt(server.Authority(), QStringLiteral("[Search]\r\nSource=\r\n"));
    EXPECT_EQ(SecuritySearch::Run(QStringLiteral("Siemens")).error,
              QStringLiteral("Es ist keine Suchquelle eingestellt (Settings.ini, [Search] Source=)."));
    PointAt(server.Authority(), QStringLiteral("[Search]\r\nSource=yahoo_chart\r\n"));
    EXPECT_EQ(SecuritySearch::Run(QStringLiteral("Siemens")).error,
              QStringLiteral("Die Suchquelle „yahoo_chart“ ist nicht zu gebrauchen: Die Datei ist eine "
                             "Kursquelle (Kind=search fehlt)."));
    PointAt(server.Authority(), QStringLiteral("[Search]\r\nSource=fehlt\r\n"));
    EXPECT_TRUE(SecuritySearch::Run(QStringLiteral("Siemens"))
                    .error.startsWith(QStringLiteral("Die Suchquelle „fehlt“ fehlt: Es gibt keine Datei ")));
}

// The lists are compared whole, so a quote or search source added to or removed from data/sources
// has to be changed here too. Available() and Load() take quote sources when no kind is given.
TEST_F(SearchTest, SearchAndQuoteSourcesKeepToTheirKind) {
    PointAt(QStringLiteral("127.0.0.1:9"));
    EXPECT_EQ(QuoteSource::Available(), QStringList({"stooq", "yahoo_chart"}));
    EXPECT_EQ(QuoteSource::Available(QuoteSource::Kind::Search), QStringList({"yahoo_search"}));
    QuoteSource s;
    QString error;
    EXPECT_FALSE(QuoteSource::Load(QStringLiteral("yahoo_search"), s, error));
    EXPECT_EQ(error,
              QStringLiteral("Die Kursquelle „yahoo_search“ ist nicht zu gebrauchen: Die Datei ist eine "
                             "Suchquelle (Kind=search)."));

    struct Case {
        const char* file;
        const char* reason;
    };
    // The fifth file has no [Fields] either, yet its refusal must name the Kind. Files without
    // Format= are taken as JSON, so the other refusals do not trip over that.
    const Case cases[] = {
        {"Kind=search\nUrl=http://x/s\n[Fields]\nsymbol=s", "Url= enthält kein {query}."},
        {"Kind=search\nUrl=http://x/s?q={query}\n[Fields]\nname=n",
         "Eine Suchquelle braucht in [Fields] einen "
         "Pfad für symbol."},
        {"Kind=search\nUrl=http://x/s?q={query}\nFormat=script\n[Fields]\nsymbol=s",
         "Format=script: eine Suchquelle liest JSON (Format=json)."},
        {"Kind=search\nUrl=http://x/s?q={query}\nWkn=ja\n[Fields]\nsymbol=s",
         "Wkn=ja: erlaubt sind query und isin."},
        {"Kind=suche\nUrl=http://x/s?q={query}", "Kind=suche: erlaubt sind quote, search, news und rates."},
        {"Kind=search\nUrl=ftp://x/s?q={query}\n[Fields]\nsymbol=s",
         "Url= ist keine http- oder https-Adresse."},
    };
    // The same file is rewritten within moments, so neighbouring cases must differ in length, or
    // QSettings may hand back the earlier one (see PointAt()). Behind the [Source] line they have
    // 44, 52, 68, 61, 35 and 53 bytes; keep that in mind when adding one.
    for (const Case& c : cases) {
        dir.Write(QStringLiteral("sources/probe.ini"), QByteArray("[Source]\n") + c.file);
        EXPECT_FALSE(QuoteSource::Load(QStringLiteral("probe"), s, error, QuoteSource::Kind::Search))
            << c.file;
        EXPECT_EQ(error, QStringLiteral("Die Suchquelle „probe“ ist nicht zu gebrauchen: ") +
                             QString::fromUtf8(c.reason));
    }
    // No records path: the answer itself is the array.
    dir.Write(QStringLiteral("sources/probe.ini"),
              "[Source]\nKind=search\nUrl=http://x/s?q={query}\n[Fields]\nsymbol=id\nname=title|label\n");
    ASSERT_TRUE(QuoteSource::Load(QStringLiteral("probe"), s, error, QuoteSource::Kind::Search));
    // In title|label the second path serves where the first is absent: A1 has a title, B2 only a
    // label. The third record has no id, hence no symbol, and is left out. Fields without a path
    // stay empty.
    const QList<SearchMatch> expected = {{"A1", "Eins", "", ""}, {"B2", "Zwei", "", ""}};
    EXPECT_EQ(MatchesOf(s, R"([{"id":"A1","title":"Eins"},{"id":"B2","label":"Zwei"},{"title":"ohne"}])"),
              expected);
}

// The worker asks only for the newest text: a slow answer to an older one is
// cut short and never handed on.
TEST_F(SearchTest, TheWorkerAnswersOnlyTheNewestText) {
    TestHttpServer server;
    server.Get("/v1/finance/search", [&server](const httplib::Request& req, httplib::Response& res) {
        const std::string q = req.get_param_value("q");
        if (q == "langsam")
            server.Wait(std::chrono::milliseconds(5000));
        res.set_content(R"({"quotes":[{"symbol":")" + q + R"("}]})", "application/json");
    });
    ASSERT_TRUE(server.Start());
    PointAt(server.Authority());
    QMutex mutex;
    QList<std::pair<quint64, QString>> answers;
    // The callback runs on the worker's own thread, hence the mutex. The worker is declared after
    // the mutex and the list, so it is destroyed before them and cannot call back into dead
    // objects.
    SearchWorker worker([&](quint64 number, const SearchOutcome& o) {
        QMutexLocker lock(&mutex);
        answers.append({number, o.matches.value(0).symbol});
    });
    const quint64 slow = worker.Ask(QStringLiteral("langsam"));
    // The slow request has to be at the server before the next text is asked; otherwise the worker
    // could skip the older text without ever having a request to cancel.
    ASSERT_TRUE(WaitFor([&] { return server.RequestCount() == 1; }, 5000));
    QElapsedTimer sinceNewer;
    sinceNewer.start();
    const quint64 newer = worker.Ask(QStringLiteral("schnell"));
    EXPECT_GT(newer, slow);
    ASSERT_TRUE(WaitFor(
        [&] {
            // Locked anew for each look and released in between, so the worker can add its answer
            // while the test waits.
            QMutexLocker lock(&mutex);
            return !answers.isEmpty();
        },
        5000));
    // Waiting for the older answer would take its 5 s; the rest is a busy machine.
    EXPECT_LT(sinceNewer.elapsed(), 4000) << "the older request was cancelled, not waited for";
    // Leaves time for an unwanted callback of the cancelled request to arrive, which would make
    // the list longer than one.
    QThread::msleep(300);
    QMutexLocker lock(&mutex);
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers.first(), std::make_pair(newer, QStringLiteral("schnell")));
}

// The simulator's search over its market, and the terminal's --search.
TEST_F(SearchTest, TheTerminalPrintsTheSimulatorsMatches) {
    // The market is served from the test process while tickora-update runs as a process of its
    // own; the two meet only through the address in the Settings.ini of the directory passed with
    // --dir.
    MarketSimulator market;
    ASSERT_TRUE(market.IsRunning()) << market.StartError().toStdString();
    PointAt(market.Authority());
    struct Run {
        int exitCode = -1;
        QStringList out;
        QString err;
    };
    const auto run = [&](const QStringList& args) {
        QProcess p;
        p.start(BinDir() + QStringLiteral("tickora-update"), QStringList{"--dir", dir.Path()} + args);
        EXPECT_TRUE(p.waitForFinished(20000));
        Run r;
        r.exitCode = p.exitCode();
        // Skipping empty parts drops the piece behind the final line break, so the list holds just
        // the printed lines. Matches go to standard output and messages to standard error, which
        // is why both are kept apart.
        r.out = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    };
    Run r = run({"--search", "süd"});
    EXPECT_EQ(r.exitCode, 0);
    // The lower-case süd finds names beginning with Süd, and each company appears once per
    // exchange, so two companies make four lines.
    EXPECT_EQ(r.out, QStringList({"match\tSMOT.DE\tSüdmotoren AG\tXETRA\tEQUITY",
                                  "match\tSMOT.F\tSüdmotoren AG\tFrankfurt\tEQUITY",
                                  "match\tSDMW.DE\tSüddeutsche Mühlenwerke AG\tXETRA\tEQUITY",
                                  "match\tSDMW.F\tSüddeutsche Mühlenwerke AG\tFrankfurt\tEQUITY"}));
    // A ticker, a WKN (asked as its ISIN), an ISIN.
    for (const char* text : {"pcsw", "714300", "DE0007143000"}) {
        r = run({"--search", text});
        EXPECT_EQ(r.exitCode, 0) << text << r.err.toStdString();
        EXPECT_FALSE(r.out.isEmpty()) << text;
    }
    EXPECT_EQ(run({"--search", "pcsw"}).out,
              QStringList({"match\tPCSW\tPinecrest Software\tNASDAQ\tEQUITY"}));
    // 714300 is asked as DE0007143000, the ISIN used in the loop above. value(0) gives an empty
    // text when nothing was printed, so the check fails instead of reading past the list.
    EXPECT_EQ(run({"--search", "714300"}).out.value(0),
              QStringLiteral("match\tNOWA.DE\tNordwagen AG\tXETRA\tEQUITY"));

    r = run({"--search", "Gibt es nicht & Co"});
    // The exit code is 1 when the search ran but brought nothing, whether for lack of matches or
    // because the service failed, and 2 when the text to search for is blank.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_EQ(r.err, QStringLiteral("message: Keine Treffer für „Gibt es nicht & Co“.\n"));

    r = run({"--search", " "});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err,
              QStringLiteral("message: --search braucht einen Suchbegriff (Name, Kürzel, ISIN oder WKN).\n"));

    TestHttpServer failing;
    failing.Get("/v1/finance/search",
                [](const httplib::Request&, httplib::Response& res) { res.status = 503; });
    ASSERT_TRUE(failing.Start());
    PointAt(failing.Authority());
    r = run({"--search", "Siemens"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, QStringLiteral("message: Die Suchquelle antwortete mit dem Status 503.\n"));
}

} // namespace
