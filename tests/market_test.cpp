// The market simulator as a server: ports, pages, determinism, faults, log.
#include "MarketSimulator.h"
#include "TestDirs.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>

namespace {

// Holds the simulator's clock at FrozenTime, so that pages and figures can be compared between
// requests and between instances.
QStringList Frozen(QStringList more = {}) {
    return QStringList{QStringLiteral("--time"), QString::number(MarketSimulator::FrozenTime)} + more;
}

// Returns httplib's own result, so a test can see status and headers, or a failed transfer, which
// converts to false. A port of 0 stands for the simulator's main port.
httplib::Result RawGet(const MarketSimulator& market, const std::string& target, int port = 0) {
    httplib::Client client("127.0.0.1", port ? port : market.Port());
    // Well above the two-second stall used below, so that a stalled answer still arrives here.
    client.set_read_timeout(20);
    client.set_url_encode(false); // the "+" between symbols goes out as it is
    return client.Get(target);
}

} // namespace

TEST(MarketSimulator, TwoInstancesRunSideBySideOnFreePorts) {
    MarketSimulator a(Frozen());
    MarketSimulator b(Frozen());
    ASSERT_TRUE(a.IsRunning()) << a.StartError().toStdString();
    ASSERT_TRUE(b.IsRunning()) << b.StartError().toStdString();
    // Both simulators are alive at this point, so neither can have taken over a port the other
    // gave up.
    EXPECT_NE(a.Port(), b.Port());
    EXPECT_NE(a.Port(), a.InformerPort());
    // Same seed, same time: the same page, byte for byte.
    const QString page = QStringLiteral("/q?&d=t&s=111111.DE+840400.F+ABCD12.SG");
    // Two failed requests would also compare equal, hence the check for content first.
    EXPECT_FALSE(a.Get(page).isEmpty());
    EXPECT_EQ(a.Get(page), b.Get(page));
    // The informer port serves the news page of the informer.
    EXPECT_TRUE(a.Get(QStringLiteral("/de/news/alle/main.html"), true).contains("class=\"titel\""));
}

TEST(MarketSimulator, HelpNamesEveryFault) {
    QProcess p;
    p.start(BinDir() + QStringLiteral("tickora-market"), {QStringLiteral("--help")});
    ASSERT_TRUE(p.waitForFinished(10000));
    const QString help = QString::fromUtf8(p.readAllStandardOutput());
    // The words come from several groups: the faults, symbols that trigger them, the query
    // parameter and the command line options. A new fault has to be added here to be covered.
    for (const char* word : {"302", "404", "500", "drop", "stall", "huge", "FAULT500", "990500",
                             "fault=", "--stall-seconds", "--huge-bytes", "--log", "--seed", "UNKNOWN"})
        EXPECT_TRUE(help.contains(QString::fromLatin1(word))) << word;
    EXPECT_EQ(p.exitCode(), 0);
}

// Its help and its complaints about the command line are German, Qt's own
// parser errors too; the first line of a running simulator stays "ports P Q".
TEST(MarketSimulator, HelpAndCommandLineErrorsAreGerman) {
    QProcess help;
    help.start(BinDir() + QStringLiteral("tickora-market"), {QStringLiteral("--help")});
    ASSERT_TRUE(help.waitForFinished(10000));
    const QString text = QString::fromUtf8(help.readAllStandardOutput());
    EXPECT_TRUE(text.startsWith(QStringLiteral("Aufruf: tickora-market [--port P]"))) << text.toStdString();
    for (const char* words : {"Ein lokaler Ersatz für die Kurs- und Nachrichtendienste",
                              "Fehler auf Bestellung", "\"ports <P> <Q>\""})
        EXPECT_TRUE(text.contains(QString::fromUtf8(words))) << words;

    // "acht" is no number, while 70000 is one but lies above 65535. The two get different texts,
    // so both ways of refusing a port are covered.
    const struct {
        QStringList arguments;
        const char* line; // the first line on standard error
    } cases[] = {
        {{"--bogus"}, "tickora-market: Unbekannte Option 'bogus'."},
        {{"--port"}, "tickora-market: Nach '--port' fehlt der Wert."},
        {{"los"}, "tickora-market: Unbekanntes Argument 'los'."},
        {{"--port", "acht"}, "tickora-market: --port erwartet eine Zahl, nicht „acht“."},
        {{"--port", "70000"}, "tickora-market: --port erwartet eine Zahl von 0 bis 65535, nicht „70000“."},
    };
    // A wrong command line ends with code 2, while the log that cannot be written, further down,
    // ends with 1. Just the first line of standard error is compared; whatever follows it is left
    // open.
    for (const auto& c : cases) {
        QProcess p;
        p.start(BinDir() + QStringLiteral("tickora-market"), c.arguments);
        ASSERT_TRUE(p.waitForFinished(10000)) << c.line;
        EXPECT_EQ(p.exitCode(), 2) << c.line;
        EXPECT_EQ(QString::fromUtf8(p.readAllStandardError()).section(QLatin1Char('\n'), 0, 0),
                  QString::fromUtf8(c.line));
    }
    // The system's reason comes in German too.
    QProcess log;
    log.start(BinDir() + QStringLiteral("tickora-market"),
              {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--informer-port"),
               QStringLiteral("0"), QStringLiteral("--log"), QStringLiteral("/nirgends/da.log")});
    // The simulator must end by itself when it cannot open its log. If it started serving instead,
    // this wait would run out. The directory in the path must not exist on the machine.
    ASSERT_TRUE(log.waitForFinished(10000));
    EXPECT_EQ(log.exitCode(), 1);
    EXPECT_EQ(
        QString::fromUtf8(log.readAllStandardError()),
        QStringLiteral("tickora-market: In das Protokoll /nirgends/da.log kann nicht geschrieben werden: Die "
                       "Datei oder der Ordner existiert nicht.\n"));
}

TEST(MarketSimulator, GermanFiguresUseCommaAndThousandsPoints) {
    MarketSimulator market(Frozen());
    ASSERT_TRUE(market.IsRunning());
    // 840400 is a built-in security quoted above 1.000.
    const QList<QStringList> rows =
        market.Inspect(QStringLiteral("/sim/quotes?service=de&s=840400.DE+111111.DE"));
    // The rows come in the order of the symbols, so rows[0] is 840400.
    ASSERT_EQ(rows.size(), 2);
    // Groups of three are required: 1.234,56 matches and 1234,56 does not, because after at most
    // three digits a point or the comma must follow. Counts use the same grouping without
    // decimals.
    const QRegularExpression money(QStringLiteral("^[+-]?\\d{1,3}(\\.\\d{3})*,\\d\\d$"));
    const QRegularExpression count(QStringLiteral("^\\d{1,3}(\\.\\d{3})*$"));
    for (const QStringList& r : rows) {
        ASSERT_EQ(r.size(), 13);
        // Columns 0 to 3 are not money and are left out. Column 7 is a count without decimals and
        // has its own pattern.
        for (int i : {4, 5, 6, 8, 9, 10, 11, 12})
            EXPECT_TRUE(money.match(r[i]).hasMatch()) << r[i].toStdString();
        EXPECT_TRUE(count.match(r[7]).hasMatch()) << r[7].toStdString();
    }
    EXPECT_TRUE(rows[0][4].contains(QLatin1Char('.'))) << "a price above 1.000 carries a thousands point";
    EXPECT_EQ(rows[0][1], QStringLiteral("Alpenländische Versicherung"));
    EXPECT_EQ(rows[0][2], QStringLiteral("840400"));
    // The page shows exactly these figures.
    const QByteArray page = market.Get(QStringLiteral("/q?&d=t&s=840400.DE"));
    // The figure has to fill its element: searching for 12,30 alone would also find it inside
    // 112,30. The frozen clock makes page and inspected row agree although they are separate
    // requests.
    for (int i : {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})
        EXPECT_TRUE(page.contains(">" + rows[0][i].toLatin1() + "<")) << rows[0][i].toStdString();
}

TEST(MarketSimulator, PricesDependOnSeedAndMoveWithTime) {
    MarketSimulator one(Frozen());
    MarketSimulator other(Frozen({QStringLiteral("--seed"), QStringLiteral("99")}));
    ASSERT_TRUE(one.IsRunning());
    ASSERT_TRUE(other.IsRunning());
    const QString symbols = QStringLiteral("111111.DE+222222.DE+333333.DE+444444.DE+555555.DE+XYZ.DE");
    const QString query = QStringLiteral("/sim/quotes?service=de&s=") + symbols;
    const QList<QStringList> before = one.Inspect(query);
    // Shows that the seed matters somewhere in the table; it does not require every figure to
    // differ.
    EXPECT_NE(before, other.Inspect(query));
    EXPECT_EQ(before, one.Inspect(query)) << "a frozen clock keeps the figures";
    // Moves the clock of this instance by 60 seconds. Column 4 is the price and must change in
    // every row, while column 6 must not.
    one.Advance(60);
    const QList<QStringList> after = one.Inspect(query);
    // Fatal, because the loop uses the index of one table for the other.
    ASSERT_EQ(before.size(), after.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        EXPECT_NE(before[i][4], after[i][4]) << "every price moves from one minute to the next";
        EXPECT_EQ(before[i][6], after[i][6]) << "the previous close stays within the day";
    }
}

TEST(MarketSimulator, UnknownSymbolsGetNoRowOrNotAvailableFields) {
    MarketSimulator market(Frozen());
    ASSERT_TRUE(market.IsRunning());
    const QByteArray german = market.Get(QStringLiteral("/q?&d=t&s=UNKNOWN1.DE+123456.DE+BAD*SYM.DE"));
    // Three symbols are asked for and one row comes back: the unknown one and the one with an
    // asterisk are left out without spoiling the answer for 123456.DE.
    EXPECT_EQ(german.count("<tr class=\"kurs\""), 1);
    EXPECT_TRUE(german.contains("123456.DE"));
    const QByteArray detail =
        market.Get(QStringLiteral("/dab/channel/detailanz_main.html?&set+UNKNOWNX.ETR=on&set+ABCD.ETR=on"));
    EXPECT_EQ(detail.count("class=\"titel\""), 1);
    // The text starts in the middle of a word, so the check does not depend on how the letters
    // before it are encoded.
    EXPECT_TRUE(detail.contains("rzel: ABCD.ETR)"));
    const QByteArray us = market.Get(QStringLiteral("/d/quotes.csv?e=.csv&f=sl1d1t1c1ohgv&s=UNKNOWNQ+XYZ"));
    const QList<QByteArray> lines = us.split('\n');
    ASSERT_GE(lines.size(), 2);
    // Splitting at the line feed leaves the carriage return on each line, which is why both
    // expectations end in \r. The unknown symbol keeps all nine fields.
    EXPECT_EQ(lines[0], QByteArray("\"UNKNOWNQ\",0.00,\"N/A\",\"N/A\",N/A,N/A,N/A,N/A,N/A\r"));
    // Nine fields again: symbol, price, quoted date, quoted time with am or pm, signed change,
    // three more prices and a whole number for the volume. Decimals use a point here, not the
    // comma of the German pages.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\"XYZ\",\\d+\\.\\d\\d,\"\\d+/\\d+/\\d{4}\",\"\\d+:\\d\\d[ap]m\","
                                          "[+-]?\\d+\\.\\d\\d(,\\d+\\.\\d\\d){3},\\d+\\r$"))
            .match(QString::fromLatin1(lines[1]))
            .hasMatch())
        << lines[1].toStdString();
}

TEST(MarketSimulator, FaultsOnDemand) {
    // A short stall keeps the test quick, and the body size is chosen so that it can be checked
    // exactly below.
    MarketSimulator market(Frozen({QStringLiteral("--stall-seconds"), QStringLiteral("2"),
                                   QStringLiteral("--huge-bytes"), QStringLiteral("300000")}));
    ASSERT_TRUE(market.IsRunning());
    struct Case {
        std::string target;
        int status;
    };
    // A fault is ordered by a number such as 990302, by a word such as FAULT404 or by the fault=
    // parameter. In the first and fifth rows an ordinary symbol stands beside the faulty one: a
    // single such symbol decides the whole answer.
    const Case statuses[] = {
        {"/q?&d=t&s=111111.DE+990302.DE", 302},
        {"/q?&d=t&s=990404.DE", 404},
        {"/q?&d=t&s=990500.F", 500},
        {"/dab/channel/detailanz_main.html?&set+FAULT404.ETR=on", 404},
        {"/d/quotes.csv?e=.csv&f=sl1d1t1c1ohgv&s=XYZ+FAULT500", 500},
        {"/ws/news/news/main.php?action=overview&id=5&fault=302", 302},
        {"/rss/news.xml?fault=500", 500},
    };
    for (const Case& c : statuses) {
        const httplib::Result r = RawGet(market, c.target);
        ASSERT_TRUE(r) << c.target;
        EXPECT_EQ(r->status, c.status) << c.target;
        if (c.status == 302) {
            // The target carries the simulator's own address and port, so a client that followed
            // it would show up in the same log.
            EXPECT_EQ(r->get_header_value("Location"),
                      "http://" + market.Authority().toStdString() + "/umgeleitet.html");
        }
    }
    // The connection closes in the middle of a body whose length was announced.
    const httplib::Result dropped = RawGet(market, "/q?&d=t&s=990001.DE");
    // The client reports a body that ends early as a failed request, not as a shorter page.
    EXPECT_FALSE(dropped);
    EXPECT_FALSE(RawGet(market, "/pda/newsticker/?fault=drop"));
    // A stall holds the body for the given time, then delivers it whole.
    const auto start = std::chrono::steady_clock::now();
    const httplib::Result stalled = RawGet(market, "/d/quotes.csv?e=.csv&f=sl1d1t1c1ohgv&s=FAULTSTALL");
    // A little less than the two seconds ordered, to allow for timer inaccuracy.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1900));
    ASSERT_TRUE(stalled);
    EXPECT_EQ(stalled->status, 200);
    EXPECT_GE(stalled->body.size(), 8192u);
    const httplib::Result huge = RawGet(market, "/dab/channel/detailanz_main.html?&set+FAULTHUGE.ETR=on");
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->body.size(), 300000u);
}

TEST(MarketSimulator, LogsEveryRequest) {
    QTemporaryDir dir;
    const QString logPath = dir.filePath(QStringLiteral("market.log"));
    {
        // The inner block ends the simulator before its log is read, so that everything it wrote
        // is in the file.
        MarketSimulator market(Frozen({QStringLiteral("--log"), logPath}));
        ASSERT_TRUE(market.IsRunning());
        httplib::Client client("127.0.0.1", market.Port());
        // Without this the client could rewrite the "+" in the target, and the logged line would
        // differ from the one expected.
        client.set_url_encode(false);
        client.Get("/q?&d=t&s=111111.DE+222222.F",
                   {{"User-Agent", "Mozilla/4.0 (compatible; MSIE 4.01; Windows NT)"}});
        client.Get("/does/not/exist", {{"User-Agent", "probe"}});
    }
    QFile f(logPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The whole file is compared: one line per request in the order they came, a path that does
    // not exist included. Starting the simulator must therefore leave no entry of its own.
    EXPECT_EQ(
        f.readAll(),
        QByteArray("GET\t/q?&d=t&s=111111.DE+222222.F\tMozilla/4.0 (compatible; MSIE 4.01; Windows NT)\n"
                   "GET\t/does/not/exist\tprobe\n"));
}

TEST(MarketSimulator, FeedsAreUtf8WithAbsoluteLinks) {
    MarketSimulator market(Frozen());
    ASSERT_TRUE(market.IsRunning());
    for (const char* path : {"/rss/news.xml", "/atom/news.xml"}) {
        const httplib::Result r = RawGet(market, path);
        ASSERT_TRUE(r) << path;
        EXPECT_NE(r->get_header_value("Content-Type").find("charset=utf-8"), std::string::npos);
        // rfind() with position 0 can match at the start alone, so this tests that the body begins
        // with the declaration.
        EXPECT_EQ(r->body.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
        const QString text = QString::fromUtf8(r->body);
        // Bytes that are not valid UTF-8 decode to the replacement character. The "für" below
        // makes sure the text holds a letter outside ASCII, without which this check would say
        // little.
        EXPECT_FALSE(text.contains(QChar::ReplacementCharacter));
        EXPECT_TRUE(text.contains(QStringLiteral("für"))) << path;
        EXPECT_TRUE(text.contains(QStringLiteral("http://") + market.Authority() + QStringLiteral("/")))
            << path;
    }
    // Links follow the Host header of the request.
    httplib::Client client("127.0.0.1", market.Port());
    const httplib::Result r = client.Get("/pda/newsticker/", {{"Host", "markt.example:8080"}});
    ASSERT_TRUE(r);
    EXPECT_NE(r->body.find("href=\"http://markt.example:8080/pda/newsticker/meldung/"), std::string::npos);
    // Every headline's article page is served.
    const QList<QStringList> news = market.Inspect(
        QStringLiteral("/sim/news?path=%2Fws%2Fnews%2Fnews%2Fmain.php%3Faction%3Dbranche%26id%3D85"));
    // The page's address was passed percent-encoded, because its own "?" and "&" would otherwise
    // split the outer query. Decoded it is /ws/news/news/main.php?action=branche&id=85.
    ASSERT_EQ(news.size(), 8);
    for (const QStringList& item : news) {
        ASSERT_EQ(item.size(), 2);
        EXPECT_TRUE(item[0].startsWith(QStringLiteral("Internet: ")));
        const QString path = item[1].mid(QString(QStringLiteral("http://") + market.Authority()).size());
        EXPECT_TRUE(market.Get(path).contains("<h2>")) << path.toStdString();
    }
}

TEST(MarketSimulator, SearchPageShowsTheSecurity) {
    MarketSimulator market(Frozen());
    ASSERT_TRUE(market.IsRunning());
    const QString base = QStringLiteral(
        "/de/suche/"
        "main.html?searchButton=Exakt&XsearchWPArt=UKN&XsearchBoersen=UKN&Xlistlength=40&searchfor=");
    const QByteArray found = market.Get(base + QStringLiteral("555555.ETR"), true);
    // The page is in Latin-1, where \xd6 is the single byte for Ö. The escape ends before the "l"
    // because that is no hex digit; a letter from a to f there would be read as part of it.
    EXPECT_TRUE(found.contains("<td>Nordlicht \xd6l AG</td><td>555555</td><td>555555.ETR</td>"));
    EXPECT_TRUE(market.Get(base + QStringLiteral("-CAT-"), true).contains("Keine Treffer"));
    // The search word arrives as <script> after decoding and is shown again between quotes. Its
    // special characters must come back as entities, so that the page displays them as text
    // instead of reading them as a tag.
    EXPECT_TRUE(
        market.Get(base + QStringLiteral("%3Cscript%3E"), true).contains("&quot;&lt;script&gt;&quot;"));
}
