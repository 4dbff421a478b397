// tickora-update, the terminal ticker, as a process against the simulator.
#include "MarketSimulator.h"
#include "TestDirs.h"
#include "TestHttpServer.h"

#include "model/Currency.h"
#include "model/ExchangeRates.h"
#include "model/StringTable.h"
#include "storage/RatesFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// What one run of the ticker left behind. The exit code stays -1 when the process ran into the
// time limit or crashed, so such a run cannot be taken for one that ended with 0; after a timeout
// both lists are empty as well.
struct TickerRun {
    int exitCode = -1;
    QStringList out; // lines of standard output
    QStringList err; // lines of standard error
};

// Gives each test its own program directory and its own simulator. A test writes Config.xml, runs
// the real executable on that directory and compares its output with what the simulator says it
// serves. The simulator's clock is frozen, so figures asked for before or after a run can be held
// against those the ticker fetched.
class Ticker : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // the simulator.
        ASSERT_TRUE(market.IsRunning()) << market.StartError().toStdString();
        market.WriteSettings(dir.Path());
    }

    // Config.xml as the program writes it: one line, 8-bit, CR LF at the end.
    void WriteConfig(const QStringList& stocks, const QString& newsUrl = {}, const QString& newsTsd = {}) {
        QString xml = QStringLiteral("<TickoraConfig><Stocks>");
        for (const QString& s : stocks) {
            // An entry that begins with "#" becomes a category without that sign, any other a
            // security: "#US" gives <Category>US</Category>. Only "&" is escaped, so an entry must
            // not contain "<".
            QString text = s;
            text.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
            xml += text.startsWith(QLatin1Char('#'))
                       ? QStringLiteral("<Category>") + text.mid(1) + QStringLiteral("</Category>")
                       : QStringLiteral("<Stock>") + text + QStringLiteral("</Stock>");
        }
        // An address with several query parameters contains "&", which has to be escaped like the
        // one in an entry.
        QString url = newsUrl;
        url.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
        xml += QStringLiteral("</Stocks><General><NewsName>Nachrichten</NewsName><NewsURL>") + url +
               QStringLiteral("</NewsURL><NewsTSD>") + newsTsd +
               QStringLiteral("</NewsTSD></General></TickoraConfig>\r\n");
        // One byte is written per character, so names and addresses have to stay within Latin-1.
        dir.Write(QStringLiteral("Config.xml"), xml.toLatin1());
    }

    TickerRun RunTicker(const QStringList& arguments) {
        QProcess p;
        // The directory is passed first and the test's own arguments follow, so each run works on
        // the fixture's files and not on those beside the executable.
        p.start(BinDir() + QStringLiteral("tickora-update"),
                QStringList{QStringLiteral("--dir"), dir.Path()} + arguments);
        TickerRun r;
        // After a minute the process counts as hung. It is killed and then waited for, so that it
        // is gone before the QProcess is destroyed.
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            return r;
        }
        // The exit code means something only after a normal end; a crash is reported as -1.
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        // Empty lines are dropped here. Line counts and the texts that tests join again from these
        // lists therefore know nothing of blank lines in the output.
        r.out = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        r.err = QString::fromUtf8(p.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return r;
    }

    // The tsv line the ticker should print for a security, from what the simulator serves.
    QString GermanLine(const QString& symbol, const QString& asked) {
        // The symbol asked for can differ from the one listed: 111111.ETR is requested as
        // 111111.DE, while the line keeps the listed form. Unless exactly one record comes back
        // the result is empty, which no printed row equals.
        const QList<QStringList> rows = market.Inspect(QStringLiteral("/sim/quotes?service=de&s=") + asked);
        if (rows.size() != 1)
            return {};
        QStringList r = rows[0];
        for (QString& v : r) {
            // The dots have to go before the commas turn into dots, or the decimal sign would be
            // lost too: "1.234,50" becomes "1234.50". The name and the WKN are taken from the
            // untouched record further down, as a name may contain dots and commas of its own.
            v.remove(QLatin1Char('.'));
            v.replace(QLatin1Char(','), QLatin1Char('.'));
        }
        // symbol name price change time high low openPrice previousClose wkn
        return QStringList{symbol, rows[0][1], r[4], r[5], r[3], r[9], r[8], r[12], r[6], rows[0][2]}.join(
            QLatin1Char('\t'));
    }

    // Starts with the shipped data files, which the tests need for scripts such as heise_pda.tsd
    // and zdf.tsd.
    TempProgramDir dir{true};
    MarketSimulator market{{QStringLiteral("--time"), QString::number(MarketSimulator::FrozenTime)}};
};

} // namespace

TEST_F(Ticker, TsvListsEntriesStatusAndHeadlines) {
    WriteConfig({"#Deutsche Werte", "111111.ETR", "MUBA.ETR", "#US", "BLWS.NAS"},
                market.Url("/pda/newsticker/"), "heise_pda.tsd");
    const TickerRun r = RunTicker({"--tsv", "--news"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.err.isEmpty()) << r.err.join(QLatin1Char('|')).toStdString();
    const QList<QStringList> us = market.Inspect("/sim/quotes?service=us&f=sl1d1t1c1ohgv&s=BLWS");
    // Stops the test before us[0] is read from an empty list.
    ASSERT_EQ(us.size(), 1);
    // The order is part of the format: rows and categories as in Config.xml, then a currency line
    // per security, then the status and last the headlines. The whole list is compared, so an
    // additional line fails the test as well.
    QStringList expected{
        "-CAT-\tDeutsche Werte",
        GermanLine("111111.ETR", "111111.DE"),
        GermanLine("MUBA.ETR", "MUBA.ETR"),
        "-CAT-\tUS",
        // the US file: the symbol as the name, no previous close, no WKN
        QStringList{"BLWS.NAS", "BLWS", us[0][1], us[0][4], us[0][3], us[0][6], us[0][7], us[0][5], "", ""}
            .join('\t'),
        // the currency of each security's figures: the German services' euros, the US file's dollars
        "currency\t111111.ETR\tEUR",
        "currency\tMUBA.ETR\tEUR",
        "currency\tBLWS.NAS\tUSD",
        "status\tUpdate beendet.",
    };
    for (const QStringList& h : market.Headlines("/pda/newsticker/"))
        expected.append("news\t" + h[0] + "\t" + h[1]);
    // Nine lines come from the quotes, so more than ten means that the simulator served at least
    // two headlines and the news part was really compared.
    EXPECT_GT(expected.size(), 10);
    EXPECT_EQ(r.out, expected);
}

TEST_F(Ticker, TableIsTheDefault) {
    WriteConfig({"#Deutsche Werte", "111111.ETR", "BLWS.NAS"}, market.Url("/modules/ticker/ticker.txt"),
                "zdf.tsd");
    const TickerRun r = RunTicker({"--news"});
    EXPECT_EQ(r.exitCode, 0);
    const QString out = r.out.join(QLatin1Char('\n'));
    const QString line111 = GermanLine("111111.ETR", "111111.DE");
    // The price is the third column of the tsv line.
    const QString price = line111.split('\t').value(2);
    EXPECT_TRUE(out.contains("Deutsche Werte"));
    // The row is indented by two blanks, and its price has the same decimal dot as in the tsv
    // output. Escaping the price keeps that dot from matching any character.
    EXPECT_TRUE(QRegularExpression("\\n  111111\\.ETR +" + QRegularExpression::escape(price) + " ")
                    .match(out)
                    .hasMatch())
        << out.toStdString();
    EXPECT_TRUE(out.contains("\nUpdate beendet.\n"));
    EXPECT_TRUE(out.contains(market.Headlines("/modules/ticker/ticker.txt").value(0).value(0)));
    // Standard output is a pipe here, so no escape character for colours may appear.
    EXPECT_FALSE(out.contains(QChar(0x1b))) << "no colours when the output is no terminal";
}

TEST_F(Ticker, FailedRequestExitsWithOneAndPrintsTheMessage) {
    // The connection drops on the WKN page: an internet error, the later services are skipped.
    WriteConfig({"990001.ETR", "BLWS.NAS"});
    const TickerRun r = RunTicker({"--tsv"});
    EXPECT_EQ(r.exitCode, 1);
    // The message has several lines but takes up one on standard error: its line breaks are
    // written as a backslash and an "n", so that a script can read one message per line.
    ASSERT_EQ(r.err.size(), 1) << r.err.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(r.err[0].startsWith("message: Windows Internet Fehler :\\n ")) << r.err[0].toStdString();
    EXPECT_TRUE(r.err[0].endsWith("\\nMögliche Ursachen:\\n- Falsche Proxy-/Verbindungseinstellungen\\n- zu "
                                  "langsame Verbindung (Timeout)"));
    // The status still comes last on standard output after the failure. Reading it with value()
    // gives an empty string rather than a crash when nothing was printed.
    EXPECT_EQ(r.out.value(r.out.size() - 1), "status\t" + LoadText(IDS_NO_CONNECTION));

    // Quotes fine, the news page answers 500: a failure too.
    WriteConfig({"111111.ETR"}, market.Url("/pda/newsticker/?fault=500"), "heise_pda.tsd");
    const TickerRun news = RunTicker({"--tsv", "--news"});
    EXPECT_EQ(news.exitCode, 1);
    EXPECT_EQ(news.err, QStringList{"message: Der Server 127.0.0.1 lieferte folgenden Error Code : 500"});
    EXPECT_TRUE(news.out.contains("status\t" + LoadText(IDS_NO_CONNECTION)));
}

TEST_F(Ticker, NothingToFetchIsNoFailure) {
    // The security keeps its row with the symbol and nine empty columns. Without figures it gets
    // no currency line.
    WriteConfig({"#Leer", "ABC.XYZ"}); // a security that no service serves, no news source
    const TickerRun r = RunTicker({"--tsv", "--news"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.err.isEmpty());
    EXPECT_EQ(r.out, (QStringList{"-CAT-\tLeer", "ABC.XYZ\t\t\t\t\t\t\t\t\t", "status\tUpdate beendet."}));

    // Without Config.xml: its message, an empty list, no request.
    QFile::remove(dir.File("Config.xml"));
    const TickerRun empty = RunTicker({"--tsv"});
    EXPECT_EQ(empty.exitCode, 0);
    EXPECT_EQ(empty.err, QStringList{"message: " + LoadText(IDS_CONFIG_NOT_OPENED)});
    EXPECT_EQ(empty.out, QStringList{"status\t"});
}

TEST_F(Ticker, EscapesTabsBackslashesAndLineBreaks) {
    // The category holds a real tab, one backslash and a real line break. Unescaped, the tab would
    // add a column and the break a line. The backslash is doubled so that a literal "\n" in a name
    // can be told from an escaped line break.
    WriteConfig({"#A\tB\\C\nD"});
    const TickerRun r = RunTicker({"--tsv"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.value(0), "-CAT-\tA\\tB\\\\C\\nD");
}

// Headlines with ESC, BEL, BS, DEL and C1 controls, raw in a scripted page and
// as character references in a feed: none reaches the terminal as it is.
TEST_F(Ticker, ControlCharactersOfPagesAreEscaped) {
    TestHttpServer server;
    server.Get("/page", [](const httplib::Request&, httplib::Response& res) {
        // After byte 0x9D the page holds a backslash and "x1b" as plain text. Its backslash must
        // come out doubled, or the text would look like an escaped ESC. The code page assigns no
        // character to 0x9D, which arrives as the control U+009D.
        res.set_content("<n>\x1b]0;pwned\x07Titel\x08\x7f \x9d\\x1b|http://127.0.0.1/a</n>\n",
                        "text/html; charset=windows-1252");
    });
    server.Get("/feed", [](const httplib::Request&, httplib::Response& res) {
        // XML 1.0 does not permit a reference to ESC, but the reader passes the character on, so
        // the output has to escape it.
        res.set_content("<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>K</title><item>"
                        "<title>A&#x1b;[2J&#x9d;31mB</title><link>http://127.0.0.1/b</link></item>"
                        "</channel></rss>",
                        "application/rss+xml");
    });
    ASSERT_TRUE(server.Start());
    // The script steps over the three characters of "<n>", takes the title up to "|", steps over
    // that sign and takes the link up to "</n>".
    dir.Write("news.tsd", "find <n>\nmove 3\nout $0\nwriteuntil |\nmove 1\nout $1\nwriteuntil </n>\ncut\n");
    struct {
        const char* path;
        const char* tsd;
        QString tsv;   // the news line
        QString table; // the headline's line in the table
    } cases[] = {
        {"/page", "news.tsd", "news\t\\x1b]0;pwned\\x07Titel\\x08\\x7f \\u009d\\\\x1b\thttp://127.0.0.1/a",
         "  \\x1b]0;pwned\\x07Titel\\x08\\x7f \\u009d\\\\x1b"},
        {"/feed", "", "news\tA\\x1b[2J\\u009d31mB\thttp://127.0.0.1/b", "  A\\x1b[2J\\u009d31mB"},
    };
    for (const auto& c : cases) {
        // No securities are listed, so the run fetches the headlines alone. An empty script name
        // makes the ticker read the page as a feed.
        WriteConfig({}, server.Url(c.path), c.tsd);
        const TickerRun tsv = RunTicker({"--tsv", "--news"});
        EXPECT_EQ(tsv.exitCode, 0) << c.path;
        EXPECT_TRUE(tsv.out.contains(c.tsv)) << tsv.out.join('|').toStdString();
        const TickerRun table = RunTicker({"--news"});
        EXPECT_TRUE(table.out.contains(c.table)) << table.out.join('|').toStdString();
        // Looks at the whole output, not just the headline. The line breaks are already gone
        // through the splitting, so the tab is the one control character below 0x20 that may
        // remain.
        for (const QString& line : tsv.out + table.out)
            for (const QChar ch : line)
                EXPECT_FALSE(ch.unicode() < 0x20 && ch != '\t') << c.path << ": " << line.toStdString();
    }
    QProcess help;
    help.start(BinDir() + "tickora-update", {"--help"});
    ASSERT_TRUE(help.waitForFinished(10000));
    // The help prints the escape as four visible characters, not as the control character itself.
    EXPECT_TRUE(help.readAllStandardOutput().contains("\\x1b"));
}

TEST_F(Ticker, AlertAndPositionLinesFollowTheQuoteRows) {
    const QString price = GermanLine("111111.ETR", "111111.DE").split('\t').value(2);
    // Without a price, the marks and amounts computed below would mean nothing.
    ASSERT_FALSE(price.isEmpty());
    const double p = price.toDouble();
    // Written by hand because WriteConfig cannot set attributes. The marks follow the served
    // price: at 100.00 the buy price is 98.50, so ten pieces gain 15.00 whatever the price is, and
    // the upper mark 99.99 is already passed. The lower mark 0.01 of MUBA.ETR is not reached.
    dir.Write(
        "Config.xml",
        "<TickoraConfig><Stocks><Stock qty=\"10\" buy=\"" + QByteArray::number(p - 1.5, 'f', 2) +
            "\" above=\"" + QByteArray::number(p - 0.01, 'f', 2) +
            "\">111111.ETR</Stock><Stock below=\"0.01\">MUBA.ETR</Stock><Stock qty=\"2.5\">ABC.XYZ</Stock>"
            "</Stocks><General><NewsName></NewsName><NewsURL></NewsURL><NewsTSD></NewsTSD></General>"
            "</TickoraConfig>\r\n");
    const TickerRun r = RunTicker({"--tsv"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.err.isEmpty()) << r.err.join('|').toStdString();
    // Three rows, one alert, two positions, two currencies, one value, the depot and the status
    // make eleven lines. The fixed indexes below rely on this.
    ASSERT_EQ(r.out.size(), 11) << r.out.join('\n').toStdString();
    EXPECT_TRUE(r.out[0].startsWith("111111.ETR\t"));
    EXPECT_TRUE(r.out[1].startsWith("MUBA.ETR\t"));
    EXPECT_TRUE(r.out[2].startsWith("ABC.XYZ\t"));
    // The alert line repeats the rule as configured, followed by the price that met it.
    EXPECT_EQ(r.out[3], "alert\t111111.ETR\tabove " + QString::number(p - 0.01, 'f', 2) + "\t" + price);
    EXPECT_EQ(r.out[4], "position\t111111.ETR\t10\t" + QString::number(p - 1.5, 'f', 2) + "\t" +
                            QString::number(10 * p, 'f', 2) + "\t15.00");
    EXPECT_EQ(r.out[5], "position\tABC.XYZ\t2.5\t\t\t"); // no price: no value, no buy price: no gain
    // In the depot's currency (euros, as the German service's figures are); ABC.XYZ has no price.
    EXPECT_EQ(r.out[6], "currency\t111111.ETR\tEUR");
    EXPECT_EQ(r.out[7], "currency\tMUBA.ETR\tEUR");
    // The value line appears for the priced holding alone: ABC.XYZ has a position line but no
    // value, and MUBA.ETR has no quantity.
    EXPECT_EQ(r.out[8], "value\t111111.ETR\t10\t" + QString::number(10 * p, 'f', 2) + "\t15.00\tEUR");
    EXPECT_EQ(r.out[9], "depot\tEUR\t" + QString::number(10 * p, 'f', 2) + "\t15.00\t0");
    EXPECT_EQ(r.out[10], "status\tUpdate beendet.");

    // The table shows the holdings' columns, the alert and the depot's sum (for
    // a first start again: the run above left the alert's side beyond its mark).
    ASSERT_TRUE(QFile::remove(dir.File("Alarmstand.tsv")));
    const TickerRun table = RunTicker({});
    // The table writes amounts the German way, with a decimal comma and the euro sign, while the
    // tsv output keeps the dot.
    const QString out = table.out.join('\n');
    EXPECT_TRUE(out.contains(QRegularExpression("Kurs +Veränderung +Wert +Gewinn +Zeit")))
        << out.toStdString();
    EXPECT_TRUE(out.contains("+15,00 € (+")) << out.toStdString();
    EXPECT_TRUE(out.contains("Alarm: 111111.ETR (")) << out.toStdString();
    EXPECT_TRUE(out.contains("\nDepot: ")) << out.toStdString();
}

TEST_F(Ticker, WatchRepeatsUntilInterruptedAndEndsCleanly) {
    WriteConfig({"111111.ETR", "BLWS.NAS"});
    // An alert that the first price already passes fires in the first round only.
    QByteArray config = dir.Read("Config.xml");
    // WriteConfig writes plain Stock elements, so the attribute is put in afterwards by replacing
    // the text.
    config.replace("<Stock>111111.ETR</Stock>", "<Stock above=\"0.01\">111111.ETR</Stock>");
    dir.Write("Config.xml", config);
    // Both signals have to lead to an orderly end with exit code 0. By their default action they
    // would end the process at once, which QProcess reports as a crash.
    for (const int signal : {SIGINT, SIGTERM}) {
        // Each start as the first: the sides an earlier one left would keep the alert from firing.
        QFile::remove(dir.File("Alarmstand.tsv"));
        QProcess p;
        p.start(BinDir() + "tickora-update", {"--dir", dir.Path(), "--tsv", "--watch", "1"});
        ASSERT_TRUE(p.waitForStarted());
        QByteArray out;
        QElapsedTimer timer;
        timer.start();
        // Three status lines mean three complete rounds. The time limit keeps a ticker that stops
        // printing from hanging the test.
        while (out.count("status\t") < 3 && timer.elapsed() < 20000) {
            p.waitForReadyRead(200);
            out += p.readAllStandardOutput();
        }
        ::kill(pid_t(p.processId()), signal);
        ASSERT_TRUE(p.waitForFinished(10000)) << "no end after the signal";
        // Takes in what was printed between the last read and the end of the process.
        out += p.readAllStandardOutput();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
        EXPECT_TRUE(p.readAllStandardError().isEmpty());
        QStringList lines = QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
        // Each round names the two securities' currencies before its status.
        EXPECT_GE(out.count("currency\t"), 6);
        // With the currency lines removed, a round is two rows and a status, which makes the
        // positions below computable.
        lines.removeIf([](const QString& line) { return line.startsWith("currency\t"); });
        ASSERT_GE(lines.size(), 9) << out.toStdString();
        // Each round: the two rows, then its status; the alert only in the first.
        for (int round = 0; round < 3; ++round) {
            // The alert lengthens the first round by one line, so the rounds begin at 0, 4 and 7.
            const int at = round * 3 + (round > 0 ? 1 : 0);
            EXPECT_TRUE(lines[at].startsWith("111111.ETR\t")) << round;
            EXPECT_TRUE(lines[at + 1].startsWith("BLWS.NAS\t")) << round;
            if (round == 0) {
                EXPECT_TRUE(lines[at + 2].startsWith("alert\t111111.ETR\tabove 0.01\t"));
            }
            EXPECT_EQ(lines[at + (round == 0 ? 3 : 2)], "status\tUpdate beendet.") << round;
        }
        // The price stays above the mark in the later rounds, yet the alert is not repeated: it
        // fires on passing the mark, not for as long as the price is beyond it.
        EXPECT_EQ(out.count("alert\t"), 1);
    }
}

TEST_F(Ticker, WatchNeedsSeconds) {
    // A number below the range, a word, and a negative number. The last has to be read as the
    // value of --watch although it begins like an option, since the message quotes it.
    for (const char* bad : {"0", "x", "-5"}) {
        const TickerRun r = RunTicker({"--watch", bad});
        // Exit code 2 stands for a wrong command line, as opposed to 1 for a failed request.
        EXPECT_EQ(r.exitCode, 2) << bad;
        EXPECT_EQ(r.err.value(0),
                  QStringLiteral(
                      "tickora-update: --watch erwartet eine Anzahl Sekunden von 1 bis 86400, nicht „%1“.")
                      .arg(QLatin1String(bad)));
    }
}

// Every text of the ticker is German, Qt's own parser errors too; the
// machine-readable words of the help stay as scripts read them.
TEST(TickerTexts, HelpAndCommandLineErrorsAreGerman) {
    // Runs the ticker without the fixture: no directory is passed and no simulator is running, as
    // help and command-line errors need neither. Both outputs are returned unsplit, so line breaks
    // can be checked. On a timeout the result is -1 and the two strings keep their former
    // contents.
    const auto run = [](const QStringList& arguments, QString* out, QString* err) {
        QProcess p;
        p.start(BinDir() + QStringLiteral("tickora-update"), arguments);
        if (!p.waitForFinished(10000)) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        *out = QString::fromUtf8(p.readAllStandardOutput());
        *err = QString::fromUtf8(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    QString out, err;
    ASSERT_EQ(run({"--help"}, &out, &err), 0);
    EXPECT_TRUE(out.startsWith("Aufruf: tickora-update [--dir VERZ] [--news] [--tsv] [--watch SEKUNDEN]\n"))
        << out.toStdString();
    // Line words such as alert, position and status stay as scripts match them, while the
    // placeholders beside them are German. The column names have to appear in the order of the tsv
    // row.
    for (const char* text :
         {"Aktualisiert die Kursliste einmal und gibt sie aus.", "alert <Symbol> <Regel> <Kurs>",
          "position <Symbol>", "status <Text>", "address <Adresse>", "\"message: <Text>\"",
          "symbol name price change time high low openPrice previousClose wkn",
          "Texte werden so geschrieben, dass keine Seite das Terminal steuern kann"})
        EXPECT_TRUE(out.contains(QString::fromUtf8(text))) << text;

    // Covers one unknown option and several, which are worded differently, a missing and an
    // unexpected value, a stray argument, an option that lacks its partner, and a directory that
    // does not exist.
    const struct {
        QStringList arguments;
        const char* line; // the first line on standard error
    } cases[] = {
        {{"--bogus"}, "tickora-update: Unbekannte Option 'bogus'."},
        {{"-x", "--bogus"}, "tickora-update: Unbekannte Optionen: x, bogus."},
        {{"--dir"}, "tickora-update: Nach '--dir' fehlt der Wert."},
        {{"--news=ja"}, "tickora-update: Wert unerwartet nach '--news'."},
        {{"weiter"}, "tickora-update: Unbekanntes Argument 'weiter'."},
        {{"--source", "kurse"}, "tickora-update: --source und --symbol gehören zusammen."},
        {{"--dir", "/nirgends/da"}, "tickora-update: Das Verzeichnis /nirgends/da gibt es nicht."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.arguments, &out, &err), 2) << c.line;
        // The first line alone is compared, because the usage may follow the error.
        EXPECT_EQ(err.section(QLatin1Char('\n'), 0, 0), QString::fromUtf8(c.line));
    }
    run({"--bogus"}, &out, &err);
    EXPECT_TRUE(err.contains("\nAufruf: tickora-update ")) << err.toStdString();
}

// Dollars and euros in one depot: each holding's value in euros at the
// simulator's rates (fetched through sources/ecb.ini and kept), one depot line.
TEST_F(Ticker, TwoCurrenciesAreSummedInTheDepotsCurrency) {
    // The folder has to exist first, as QFile::copy creates none and would fail.
    QDir().mkpath(dir.File("sources"));
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(TICKORA_SOURCE_DIR "/data/sources/ecb.ini"), dir.File("sources/ecb.ini")));
    const QString euroPrice = GermanLine("111111.ETR", "111111.DE").split('\t').value(2);
    const QList<QStringList> us = market.Inspect("/sim/quotes?service=us&f=sl1d1t1c1ohgv&s=BLWS");
    // Stops the test before the dollar price is read from a missing record.
    ASSERT_EQ(us.size(), 1);
    const QString dollarPrice = us[0][1];
    // Each security covers one case. The first is bought at its present price, so its gain is
    // exactly 0.00. The second has no buy price, so its gain stays empty. The third has no
    // quantity, so it gets a currency line but no value.
    dir.Write("Config.xml",
              "<TickoraConfig><Stocks><Stock qty=\"10\" buy=\"" + euroPrice.toUtf8() +
                  "\">111111.ETR</Stock><Stock qty=\"4\">BLWS.NAS</Stock><Stock>MUBA.ETR</Stock>"
                  "</Stocks><General><NewsName></NewsName><NewsURL></NewsURL><NewsTSD></NewsTSD>"
                  "</General></TickoraConfig>\r\n");
    // Kept so that the end of the test can show that an update leaves the user's Config.xml byte
    // for byte as it was.
    const QByteArray before = dir.Read("Config.xml");
    const TickerRun r = RunTicker({"--tsv"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.err.isEmpty()) << r.err.join('|').toStdString();
    ExchangeRates rates;
    QString reason;
    // The expected amounts are computed from the rates file that the run itself stored, so they
    // rest on the same rates the ticker used.
    ASSERT_TRUE(RatesFile::Parse(dir.Read("Wechselkurse.xml"), rates, reason)) << reason.toStdString();
    const double usd = *rates.PerEuro("USD");
    // The rate is dollars per euro, so an amount in dollars is divided by it: four shares at
    // 110.00 and a rate of 1.10 are worth 400 euros. The amounts stay unrounded until they are
    // printed, and the depot's sum is made from the unrounded ones.
    const double euros = 10 * euroPrice.toDouble(), dollars = 4 * dollarPrice.toDouble() / usd;
    const auto cents = [](double v) { return QString::number(v, 'f', 2); };
    // The comparison starts at the first currency line, leaving out the quote and position rows
    // before it. From there to the end, each line has to match in order.
    const QStringList tail = r.out.mid(r.out.indexOf("currency\t111111.ETR\tEUR"));
    EXPECT_EQ(tail, (QStringList{
                        "currency\t111111.ETR\tEUR",
                        "currency\tBLWS.NAS\tUSD",
                        "currency\tMUBA.ETR\tEUR",
                        "value\t111111.ETR\t10\t" + cents(euros) + "\t0.00\tEUR",
                        "value\tBLWS.NAS\t4\t" + cents(dollars) + "\t\tEUR",
                        "depot\tEUR\t" + cents(euros + dollars) + "\t0.00\t0",
                        "rates\tecb\t" + rates.day.toString(Qt::ISODate),
                        "status\tUpdate beendet.",
                    }))
        << r.out.join('\n').toStdString();
    // The same holding thus shows two amounts: the position line has the undivided dollars, the
    // value line the euros.
    EXPECT_TRUE(r.out.contains("position\tBLWS.NAS\t4\t\t" + cents(4 * dollarPrice.toDouble()) + "\t"))
        << "the position line stays in the security's own currency";
    EXPECT_EQ(dir.Read("Config.xml"), before);

    // The table: the values with the euro sign, the sum, and the rates' day.
    const TickerRun table = RunTicker({});
    const QString out = table.out.join('\n');
    EXPECT_TRUE(out.contains(Currency::Amount(dollars, "EUR"))) << out.toStdString();
    EXPECT_TRUE(out.contains("Depot: " + Currency::Amount(euros + dollars, "EUR") + " · +0,00 € (+0,0 %)"))
        << out.toStdString();
    // The table names the day of the rates in German order, whereas the tsv line has it in ISO
    // form.
    EXPECT_TRUE(out.contains("Wechselkurse: EZB vom " + rates.day.toString("dd.MM.yyyy")))
        << out.toStdString();
}
