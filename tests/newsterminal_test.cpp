// The news in tickora-update: the headline lines of a news run over the news
// source and the feeds of Nachrichten.opml, and --news-for SYMBOL, as
// processes against the simulator.
#include "MarketSimulator.h"
#include "TestDirs.h"

#include "storage/FeedListFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// What one run of the program gave. The exit code stays -1 when the process did not finish in
// time, so a check for 0 or 1 fails then.
struct TickerRun {
    int exitCode = -1;
    QStringList out;
    QString err;
};

// Each test gets its own data directory and its own simulator process, so the feed lists and
// settings that one test writes do not reach the next.
class NewsTerminal : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // simulator.
        ASSERT_TRUE(market.IsRunning()) << market.StartError().toStdString();
        market.WriteSettings(dir.Path());
        QByteArray settings = dir.Read(u"Settings.ini"_qs);
        // Sends the yahoo_news host to the simulator. This needs the section header that
        // WriteSettings has just written: replace changes nothing if the text is not found, so the
        // order of these steps matters.
        settings.replace("[Hosts]\r\n", "[Hosts]\r\nyahoo_news=" + market.Url({}).toUtf8() + "\r\n");
        dir.Write(u"Settings.ini"_qs, settings);
        QDir(dir.Path()).mkdir(u"sources"_qs);
        QFile::copy(BinDir() + u"sources/yahoo_news.ini"_qs, dir.File(u"sources/yahoo_news.ini"_qs));
        dir.Write(u"Config.xml"_qs,
                  "<TickoraConfig><Stocks><Stock>MUBA.ETR</Stock></Stocks><General><NewsName>"
                  "Heise News</NewsName><NewsURL>" +
                      market.Url(u"/pda/newsticker/"_qs).toUtf8() +
                      "</NewsURL><NewsTSD>heise_pda.tsd</NewsTSD></General></TickoraConfig>\r\n");
    }

    // Runs the program on the test's directory and waits up to 60 seconds. After a kill it waits
    // again, so that the process has ended before its QProcess object is destroyed.
    TickerRun Ticker(const QStringList& arguments) {
        QProcess p;
        p.start(BinDir() + u"tickora-update"_qs, QStringList{u"--dir"_qs, dir.Path()} + arguments);
        TickerRun r;
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            return r;
        }
        r.exitCode = p.exitCode();
        r.out = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    // Picks the lines of one type and drops the type, so index 0 is the first field after it. The
    // tab belongs to the comparison: it keeps a type from matching a longer word that begins with
    // it.
    static QList<QStringList> LinesOf(const TickerRun& r, const QString& type) {
        QList<QStringList> lines;
        for (const QString& l : r.out)
            if (l.startsWith(type + u'\t'))
                lines.append(l.split(u'\t').mid(1));
        return lines;
    }

    // Members are destroyed in reverse order, so the simulator goes before the directory does. Its
    // clock is frozen, which keeps the times in its answers the same from run to run.
    TempProgramDir dir{true};
    MarketSimulator market{{u"--time"_qs, QString::number(MarketSimulator::FrozenTime)}};
};

} // namespace

TEST_F(NewsTerminal, WithoutFeedsThereAreNoHeadlineLines) {
    const TickerRun r = Ticker({u"--news"_qs, u"--tsv"_qs});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(LinesOf(r, u"news"_qs).size(), 12);
    EXPECT_TRUE(LinesOf(r, u"headline"_qs).isEmpty());
    // The last line is a news line too, so nothing follows the news source's own list.
    EXPECT_TRUE(r.out.back().startsWith(u"news\t"_qs));
}

TEST_F(NewsTerminal, FeedsAreMergedNewestFirstBehindTheNewsSourcesLines) {
    QString error;
    // The third address does not exist on the simulator: the run still ends with 0 and names that
    // feed on stderr.
    ASSERT_TRUE(FeedListFile::Save({{u"Markt RSS"_qs, market.Url(u"/rss/news.xml"_qs), {}},
                                    {u"Markt Atom"_qs, market.Url(u"/atom/news.xml"_qs), u"Ordner"_qs},
                                    {u"Weg"_qs, market.Url(u"/gibt-es-nicht.xml"_qs), {}}},
                                   error));
    const TickerRun r = Ticker({u"--news"_qs, u"--tsv"_qs});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(u"Weg ("_qs)) << r.err.toStdString();
    const QList<QStringList> news = LinesOf(r, u"news"_qs);
    const QList<QStringList> headlines = LinesOf(r, u"headline"_qs);
    EXPECT_EQ(news.size(), 12) << "the news source's own headlines, in its page's order";
    // The simulator's RSS feed gives no item times and its Atom feed one time
    // for all: Atom's first (in their order), then the news source's and the RSS
    // feed's, each in its own order.
    ASSERT_EQ(headlines.size(), 12 + 10 + 10);
    const QRegularExpression utc(u"^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"_qs);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(headlines[i][0], u"Markt Atom"_qs);
        EXPECT_TRUE(utc.match(headlines[i][1]).hasMatch()) << headlines[i][1].toStdString();
    }
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(headlines[10 + i], (QStringList{u"Heise News"_qs, QString(), news[i][0], news[i][1]}));
    for (int i = 22; i < 32; ++i)
        EXPECT_EQ(headlines[i].mid(0, 2), (QStringList{u"Markt RSS"_qs, QString()}));

    // The table names each item's source, and its time where it has one.
    const TickerRun table = Ticker({u"--news"_qs});
    ASSERT_EQ(table.exitCode, 0);
    const QString out = table.out.join(u'\n');
    EXPECT_TRUE(
        QRegularExpression(u"\n  \\d\\d\\.\\d\\d\\. \\d\\d:\\d\\d Markt Atom: "_qs).match(out).hasMatch())
        << out.toStdString();
    EXPECT_TRUE(out.contains(u"\n  Markt RSS: "_qs));
    EXPECT_TRUE(out.contains(u"\n  Heise News: "_qs));
}

TEST_F(NewsTerminal, NewsForOneSecurity) {
    // The symbol is given in lower case: the output repeats it as typed, while the link shows it
    // translated to MUBA.DE.
    const TickerRun r = Ticker({u"--news-for"_qs, u"muba.etr"_qs, u"--tsv"_qs});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_EQ(r.out.size(), 6);
    for (const QString& line : r.out) {
        const QStringList f = line.split(u'\t');
        ASSERT_EQ(f.size(), 5) << line.toStdString();
        EXPECT_EQ(f[0], u"headline"_qs);
        EXPECT_EQ(f[1], u"muba.etr"_qs);
        EXPECT_TRUE(f[2].endsWith(u'Z'));
        EXPECT_TRUE(f[4].contains(u"s=MUBA.DE"_qs))
            << "asked in the service's spelling: " << f[4].toStdString();
    }
    // The times are UTC texts with the largest unit first, so comparing them as strings compares
    // them as times.
    EXPECT_LT(r.out[1].split(u'\t')[2], r.out[0].split(u'\t')[2]) << "newest first, as the feed gives them";

    const TickerRun unknown = Ticker({u"--news-for"_qs, u"UNKNOWNX"_qs, u"--tsv"_qs});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_TRUE(unknown.out.isEmpty());
    EXPECT_TRUE(unknown.err.contains(u"message: Die Nachrichten zu UNKNOWNX kamen nicht"_qs))
        << unknown.err.toStdString();

    // Replaces the whole file, including the simulator's hosts, so this case has to come last in
    // the test.
    dir.Write(u"Settings.ini"_qs, "[Services]\r\nNews=\r\n");
    const TickerRun none = Ticker({u"--news-for"_qs, u"MUBA.ETR"_qs});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_TRUE(none.err.contains(u"keine Nachrichtenquelle"_qs)) << none.err.toStdString();
}
