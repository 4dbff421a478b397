// Past closes from a quote source's [History]: the answer's arrays read by
// their paths, stored one point a day beside the program's own points, and
// tickora-update --backfill against fixture answers and the simulator.
#include "MarketSimulator.h"
#include "TestDirs.h"
#include "TestHttpServer.h"

#include "history/PriceHistory.h"
#include "update/HistoryFiller.h"
#include "update/PastCloses.h"
#include "update/QuoteSource.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>
#include <limits>
#include <mutex>

namespace {

// Unix time divided by this gives the number of a UTC day, so two times belong to one day when
// their quotients are equal.
constexpr qint64 Day = 86400;

// A chart answer as the endpoint gives it: the meta block, then one bar a day.
std::string ChartAnswer(const std::string& symbol, const QList<qint64>& times, const QStringList& closes) {
    QStringList t;
    for (const qint64 time : times)
        t.append(QString::number(time));
    // All three markers are filled by one arg call, so inserted text is not searched for markers
    // again. The closes are text and land unquoted, which is how "null" becomes a JSON null.
    return QStringLiteral(
               R"({"chart":{"result":[{"meta":{"currency":"USD","symbol":"%1","regularMarketPrice":12.5,)"
               R"("gmtoffset":-18000},"timestamp":[%2],"indicators":{"quote":[{"open":[],"close":[%3]}]}}],)"
               R"("error":null}})")
        .arg(QString::fromStdString(symbol), t.join(','), closes.join(','))
        .toStdString();
}

// The opening (14:30 UTC) of the day daysBack before today.
qint64 Opening(qint64 now, int daysBack) {
    // The integer division drops the time of day before the days are taken off: for now = 10 *
    // 86400 + 50000 and daysBack = 3 this is 7 * 86400 + 52200 = 657000. With daysBack 0 the
    // result is later than now until 14:30 UTC.
    return (now / Day - daysBack) * Day + 14 * 3600 + 1800;
}

// The update program runs as a child process, so a test shares nothing with it but the files below
// dir and the answers of the HTTP server.
class PastClosesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Read once, so that the bars served and the days expected are counted from the same
        // moment.
        now = QDateTime::currentSecsSinceEpoch();
        // Eleven years of bars, a second bar on one day (the later one counts) and a null.
        for (int back = 11 * 366; back >= 0; --back) {
            tenTimes.append(Opening(now, back));
            // The null takes the place of a close, which keeps both arrays equally long. The other
            // closes run from 100.25 to 149.25, so the 77.5 below can't be mistaken for one of
            // them.
            tenCloses.append(back == 20 ? QStringLiteral("null") : QString::number(100 + back % 50) + ".25");
            if (back == 30) {
                tenTimes.append(Opening(now, back) + 3600);
                tenCloses.append(QStringLiteral("77.5"));
            }
        }
        // The handler reads the arrays on the server's side, so they are filled before Start() and
        // not changed afterwards.
        server.Get("/v8/finance/chart/(.*)", [this](const httplib::Request& req, httplib::Response& res) {
            const std::string symbol = req.matches[1];
            // The comparison is case-sensitive: a fill asked for as "ten" gets bars only if the
            // program requests TEN.
            if (symbol == "TEN")
                res.set_content(ChartAnswer(symbol, tenTimes, tenCloses), "application/json");
            else if (symbol == "SHORT")
                res.set_content(ChartAnswer(symbol, {Opening(now, 3), Opening(now, 2), Opening(now, 1)},
                                            {"10.5", "11", "12.25"}),
                                "application/json");
            else if (symbol == "NULLS")
                res.set_content(ChartAnswer(symbol, {Opening(now, 2), Opening(now, 1)}, {"null", "null"}),
                                "application/json");
            else {
                res.status = 404;
                res.set_content(R"({"chart":{"result":null,"error":{"code":"Not Found"}}})",
                                "application/json");
            }
        });
        ASSERT_TRUE(server.Start());
        QDir().mkpath(dir.File("sources"));
        // The source description is the one in the source tree, so its real paths are tested; only
        // its host is redirected, by [Hosts] in the settings.
        ASSERT_TRUE(QFile::copy(QStringLiteral(TICKORA_SOURCE_DIR "/data/sources/yahoo_chart.ini"),
                                dir.File("sources/yahoo_chart.ini")));
        WriteSettings(server.Url(""));
    }
    void WriteSettings(const QString& chartHost) {
        // Overwrites the settings, so a test can call it again to point the same source at another
        // server. ABC.PSE has no source under these three services, which the failure test relies
        // on.
        dir.Write("Settings.ini",
                  ("[Services]\r\nGermanWkn=yahoo_chart\r\nGerman=yahoo_chart\r\nUs=yahoo_chart\r\n"
                   "[Hosts]\r\nyahoo_chart=" +
                   chartHost + "\r\n[Net]\r\nConnectTimeoutSeconds=2\r\n")
                      .toUtf8());
    }
    struct Run {
        int exit;
        QString out, err;
    };
    Run Ticker(const QStringList& arguments) {
        QProcess p;
        p.start(BinDir() + "tickora-update", QStringList{"--dir", dir.Path()} + arguments);
        // A run that doesn't start or end in time is recorded as a failure, but the test goes on
        // with whatever was collected.
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }
    QList<HistoryPoint> All(const QString& symbol) {
        // The history is opened anew on each call, so it shows what the child process has written
        // by then.
        PriceHistory h(dir.File(PriceHistory::FileName()));
        QList<HistoryPoint> points;
        EXPECT_TRUE(
            h.Read(symbol, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(), points));
        return points;
    }

    qint64 now = 0;
    QList<qint64> tenTimes;
    QStringList tenCloses;
    TempProgramDir dir{false};
    // Declared last and so destroyed first, before the arrays its handler reads.
    TestHttpServer server;
};

} // namespace

TEST_F(PastClosesTest, TenYearsAreStoredOnePointADayAndASecondFillAddsNothing) {
    const Run first = Ticker({"--backfill", "ten"});
    EXPECT_EQ(first.exit, 0) << first.err.toStdString();
    const QList<HistoryPoint> points = All("TEN");
    ASSERT_FALSE(points.isEmpty());
    // The history was empty before, so the number reported must equal the number of points stored.
    EXPECT_EQ(first.out, QStringLiteral("backfill\tTEN\t%1\n").arg(points.size()));
    const qint64 tenYearsBack = QDateTime::fromSecsSinceEpoch(now, Qt::UTC).addYears(-10).toSecsSinceEpoch();
    EXPECT_GE(points.first().time, tenYearsBack - 60) << "nothing older than ten years";
    // Bars are a day apart, so the first one inside the limit comes less than a day after it; the
    // second day is slack.
    EXPECT_LT(points.first().time, tenYearsBack + 2 * Day);
    // One a day, today's unfinished bar left to the program's own runs, the null skipped.
    QSet<qint64> days;
    for (const HistoryPoint& p : points) {
        EXPECT_FALSE(days.contains(p.time / Day)) << p.time;
        days.insert(p.time / Day);
    }
    EXPECT_FALSE(days.contains(now / Day));
    EXPECT_FALSE(days.contains(Opening(now, 20) / Day));
    // The day next to the null is there, so the gap is that one day only.
    EXPECT_TRUE(days.contains(Opening(now, 21) / Day));
    const auto day30 = std::find_if(points.begin(), points.end(), [&](const HistoryPoint& p) {
        return p.time / Day == Opening(now, 30) / Day;
    });
    ASSERT_NE(day30, points.end());
    // Time and price must both come from the later bar; the earlier one of that day would give
    // 130.25.
    EXPECT_EQ(day30->time, Opening(now, 30) + 3600);
    EXPECT_EQ(day30->price, 77.5) << "the day's last bar";

    const Run second = Ticker({"--backfill", "TEN"});
    EXPECT_EQ(second.exit, 0);
    // Nothing new to add still counts as success, unlike an answer without usable closes, which
    // ends with status 1.
    EXPECT_EQ(second.out, "backfill\tTEN\t0\n");
    EXPECT_EQ(All("TEN").size(), points.size());
}

TEST_F(PastClosesTest, TheProgramsOwnPointsOfADayStay) {
    {
        PriceHistory h(dir.File(PriceHistory::FileName()));
        HistoryQuote own;
        own.symbol = "SHORT";
        // Five hours after the bar of the same day, so the filler has to compare days and not
        // exact times.
        own.time = Opening(now, 2) + 5 * 3600;
        own.price = 99;
        ASSERT_EQ(h.Store({own}, now), PriceHistory::Result::Written);
    }
    const Run run = Ticker({"--backfill", "SHORT"});
    EXPECT_EQ(run.exit, 0) << run.err.toStdString();
    // Three bars are served and one day is already taken, which leaves two to add.
    EXPECT_EQ(run.out, "backfill\tSHORT\t2\n");
    const QList<HistoryPoint> points = All("SHORT");
    ASSERT_EQ(points.size(), 3);
    EXPECT_EQ(points[0].time, Opening(now, 3));
    EXPECT_EQ(points[0].price, 10.5);
    EXPECT_EQ(points[1].price, 99) << "never replaced by a filled close";
    EXPECT_EQ(points[2].price, 12.25);
}

TEST_F(PastClosesTest, NoBarsNoSourceOrAFailedRequestStoreNothing) {
    struct Case {
        const char* symbol;
        const char* reason;
    };
    for (const Case& c :
         {Case{"GONE", "Die Kursquelle antwortete mit dem Status 404."},
          Case{"NULLS", "Die Antwort enthält keinen früheren Kurs."},
          Case{"ABC.PSE", "Für ABC.PSE ist in Settings.ini [Services] keine Kursquelle eingestellt."}}) {
        SCOPED_TRACE(c.symbol);
        const Run run = Ticker({"--backfill", c.symbol});
        EXPECT_EQ(run.exit, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, QStringLiteral("message: Für %1 kamen keine früheren Kurse: %2\n")
                               .arg(QLatin1String(c.symbol), QString::fromUtf8(c.reason)));
    }
    // After three failed fills not even an empty history file has been made.
    EXPECT_FALSE(QFile::exists(dir.File(PriceHistory::FileName())));
    // A built-in service has no past closes.
    dir.Write("Settings.ini", "[Services]\r\nUs=yahoo_us\r\n");
    // SHORT has bars at the chart source, so only the change of service makes this run fail.
    const Run builtIn = Ticker({"--backfill", "SHORT"});
    EXPECT_EQ(builtIn.exit, 1);
    EXPECT_TRUE(builtIn.err.contains("Der eingebaute Dienst „yahoo_us“ liefert keine früheren Kurse"))
        << builtIn.err.toStdString();
}

TEST_F(PastClosesTest, TheSimulatorServesTenYearsThatEndWithTodaysPrices) {
    MarketSimulator market;
    ASSERT_TRUE(market.IsRunning()) << market.StartError().toStdString();
    WriteSettings(QStringLiteral("http://") + market.Authority());
    const Run run = Ticker({"--backfill", "NOWA"});
    EXPECT_EQ(run.exit, 0) << run.err.toStdString();
    const QList<HistoryPoint> points = All("NOWA");
    // Ten years hold 3652 or 3653 days, so one point a day can't exceed the upper limit; the lower
    // one allows for a few missing days.
    EXPECT_GT(points.size(), 3640);
    EXPECT_LE(points.size(), 3653);
    ASSERT_FALSE(points.isEmpty());
    // The last close stored is yesterday's, the previous close the simulator gives today.
    const QList<QStringList> rows = market.Inspect("/sim/quotes?service=us&f=sp&s=NOWA");
    ASSERT_FALSE(rows.isEmpty());
    // Both sides are compared as text with two decimals; column 1 is the second field asked for,
    // p.
    EXPECT_EQ(QString::number(points.last().price, 'f', 2), rows.first().value(1));
}

// The filler's queue: a security that already waits is asked once, and one
// asked for while it waits only if thin is asked for in its place.
TEST_F(PastClosesTest, TheFillerAsksEachWaitingSecurityOnceAndKeepsWhatWasAskedFor) {
    std::mutex mutex;
    // Each answer is appended, not overwritten, so a security asked twice shows up as a list of
    // two.
    QHash<QString, QList<bool>> asked; // symbol -> Done::asked of each answer
    // Declared after the mutex and the map, so it is destroyed before them; the lock taken at the
    // end of the test is released earlier still.
    HistoryFiller filler([&](const HistoryFiller::Done& d) {
        std::lock_guard lock(mutex);
        asked[d.symbol].append(d.asked);
    });
    QStringList list;
    for (int i = 0; i < 40; ++i)
        list.append(QStringLiteral("Q%1").arg(i));
    // Taken while the first requests run (each one a round trip to the server).
    filler.FillThin(list + QStringList{"Q3"});
    // Q38 and Q39 stand at the end of the queue and should still be waiting, so this request has
    // to turn their thin entries into asked ones.
    filler.Fill({"Q38", "Q39", "NEW", "NEW"});
    // The reverse order: a later thin request must neither add a second NEW nor take away its
    // asked mark.
    filler.FillThin({"Q1", "NEW"});
    const auto answers = [&] {
        std::lock_guard lock(mutex);
        return asked.size();
    };
    QElapsedTimer waited;
    waited.start();
    // 40 Q symbols and NEW make 41; the time limit keeps a lost answer from hanging the test.
    while (answers() < 41 && waited.elapsed() < 20000)
        QThread::msleep(10);
    QThread::msleep(200); // time for an answer too many
    std::lock_guard lock(mutex);
    ASSERT_EQ(asked.size(), 41);
    for (auto it = asked.cbegin(); it != asked.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const bool wanted = it.key() == "Q38" || it.key() == "Q39" || it.key() == "NEW";
        // Comparing with a one-element list catches a second answer as well as a wrong mark.
        EXPECT_EQ(it.value(), QList<bool>{wanted});
    }
}

TEST(PastClosesRead, PathsOfTheSourceAndWhatIsNoBar) {
    QuoteSource source;
    source.historyTimes = "a.t";
    // The path steps into object a, its array c and there element 0, which is the inner array of
    // closes.
    source.historyPrices = "a.c.0";
    QList<HistoryPoint> closes;
    QString error;
    ASSERT_TRUE(
        ReadPastCloses(source, R"({"a":{"t":[10,20,30,40],"c":[[1.5,null,"x",-2]]}})", closes, error));
    // Null, text and a negative number are dropped with their times, without making the read fail;
    // only the pair 10 and 1.5 is left.
    ASSERT_EQ(closes.size(), 1);
    EXPECT_EQ(closes[0].time, 10);
    EXPECT_EQ(closes[0].price, 1.5);
    // Arrays of unequal length are refused as a whole, since times and closes are paired by
    // position.
    EXPECT_FALSE(ReadPastCloses(source, R"({"a":{"t":[10,20],"c":[[1.5]]}})", closes, error));
    EXPECT_EQ(error, "Die Antwort enthält 2 Zeiten, aber 1 Kurse.");
    EXPECT_FALSE(ReadPastCloses(source, "kein JSON", closes, error));
    EXPECT_EQ(error, "Die Antwort ist kein JSON-Dokument.");
}
