// The price history with real SQLite files: figures read as numbers, points
// per run, thinning, a damaged, a locked and a newer file, the quote run that
// feeds it and tickora-update --history that prints it.
#include "MarketSimulator.h"
#include "TestDirs.h"

#include "history/HistoryRecorder.h"
#include "history/PriceHistory.h"
#include "history/RecentPrices.h"
#include "model/WatchList.h"
#include "text/FigureText.h"
#include "update/UpdateRuns.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QVariant>
#include <cmath>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <unistd.h>

// Readable failures.
void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Times in these tests are whole seconds since the epoch, so time / Minute is the minute number
// that a point is kept under and time / Day the UTC day number that thinning counts in. For Noon
// these are 29552400 and 20522. Noon lies on a full minute, so Noon + 59 still shares its minute
// and Noon + 60 starts the next.
constexpr qint64 Minute = 60;
constexpr qint64 Day = 86400;
// 2026-03-10 12:00:00 UTC
const qint64 Noon = QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC).toSecsSinceEpoch();

// Builds a quote with the figures most tests need; change, high, low and currency keep what a
// fresh HistoryQuote holds. A previous close left out is NoNumber, a NaN, so compare it with
// std::isnan and not with ==.
HistoryQuote Quote(const QString& symbol, qint64 time, double price,
                   double previousClose = HistoryQuote::NoNumber) {
    HistoryQuote q;
    q.symbol = symbol;
    q.time = time;
    q.price = price;
    q.previousClose = previousClose;
    return q;
}

// Another connection to the file, as a second program would hold it.
class OtherConnection {
public:
    // Opening creates the database file when it is missing, which the tests that build an older or
    // newer schema by hand rely on. The connection is registered in Qt under one fixed name, and
    // adding a connection of the same name again removes the earlier one, so two of these objects
    // must not live at the same time. Hence the many small scopes around them.
    explicit OtherConnection(const QString& path) {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.open();
    }
    ~OtherConnection() {
        // The order matters: Qt complains that a connection is still in use if it is removed while
        // a QSqlDatabase refers to it. So the member is closed and replaced by an empty one before
        // the name is given up.
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
    // Gives the first column of the first row. A failing statement or one without rows gives an
    // invalid QVariant, which toInt() turns into 0 and toString() into an empty text. The query is
    // gone when the function returns, so no open read lingers on the connection.
    QVariant Value(const QString& sql) {
        QSqlQuery q(db);
        return q.exec(sql) && q.next() ? q.value(0) : QVariant();
    }
    // Takes one statement per call, since Qt's SQLite driver refuses several in one string. After
    // a BEGIN the transaction stays open on the connection until a later Exec ends it, which is
    // how the tests hold a lock.
    bool Exec(const QString& sql) { return QSqlQuery(db).exec(sql); }

    // Open to the tests for queries with more than one row, which Value cannot give.
    QSqlDatabase db;

private:
    // Declared after db but still set before the constructor's body uses it, because default
    // member initializers run ahead of the body.
    QString name = QStringLiteral("other");
};

// Forgets the file's clock marks, as in a file written before they were kept:
// the next session's clock is believed, so a test can leap ahead in time.
void ForgetClock(const QString& path) {
    // The thinning table must exist already, so call this on a file that a PriceHistory has
    // written to. The connection closes on return. A failed ASSERT_TRUE leaves this function but
    // not the calling test, which goes on with the failure recorded.
    OtherConnection other(path);
    ASSERT_TRUE(
        other.Exec("UPDATE thinning SET trusted_time = NULL, streak_first = NULL, streak_last = NULL"));
}

// Google Test builds a new fixture object for each test, so each starts with a directory of its
// own and no history file in it. HistoryRecorder::Instance() in contrast lives across tests and
// may still hold a note from an earlier one.
class History : public ::testing::Test {
protected:
    // HistoryRecorder is given no path by the tests; they expect its file here, in the temporary
    // program directory.
    QString Path() const { return dir.File(PriceHistory::FileName()); }

    // Reads through a PriceHistory of its own, so the answer comes from what is in the file and
    // not from what the test's writing object may remember. A failed read is recorded with
    // EXPECT_TRUE, as the ASSERT macros cannot be used in a function that returns a value; the
    // caller then sees whatever was read, perhaps nothing.
    QList<HistoryPoint> All(const QString& symbol) {
        PriceHistory h(Path());
        QList<HistoryPoint> points;
        EXPECT_TRUE(
            h.Read(symbol, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(), points))
            << h.ErrorText().toStdString();
        return points;
    }
    // The times keep their seconds and come in ascending order, so comparing the list with an
    // expected one checks the order and the choice of the point within a minute as well as the
    // number of points.
    QList<qint64> Times(const QString& symbol) {
        QList<qint64> times;
        for (const HistoryPoint& p : All(symbol))
            times.append(p.time);
        return times;
    }

    TempProgramDir dir;
};

} // namespace

TEST_F(History, TwoRunsGiveTwoPointsALaterFetchInTheSameMinuteReplaces) {
    // The first Store finds no file and creates it with its tables. Its second argument is the
    // clock of the run, which is separate from the time each quote carries.
    PriceHistory h(Path());
    ASSERT_EQ(h.Store({Quote("SAP.ETR", Noon, 101.5, 100), Quote("MSFT", Noon, 300)}, Noon),
              PriceHistory::Result::Written);
    ASSERT_EQ(h.Store({Quote("SAP.ETR", Noon + Minute, 102.25, 100)}, Noon + Minute),
              PriceHistory::Result::Written);
    QList<HistoryPoint> sap = All("SAP.ETR");
    ASSERT_EQ(sap.size(), 2);
    EXPECT_EQ(sap[0].time, Noon);
    EXPECT_EQ(sap[0].price, 101.5);
    EXPECT_EQ(sap[1].time, Noon + Minute);
    EXPECT_EQ(sap[1].price, 102.25);
    EXPECT_EQ(All("MSFT").size(), 1);

    // 40 seconds later, the same minute: the later price stands for it.
    ASSERT_EQ(h.Store({Quote("SAP.ETR", Noon + Minute + 40, 99.0, 100)}, Noon + Minute + 40),
              PriceHistory::Result::Written);
    sap = All("SAP.ETR");
    ASSERT_EQ(sap.size(), 2);
    // The surviving point has the later fetch's own time, 100 seconds after Noon, and not the
    // start of the minute they share, which is 60 seconds after it.
    EXPECT_EQ(sap[1].time, Noon + Minute + 40);
    EXPECT_EQ(sap[1].price, 99.0);

    HistoryQuote latest;
    ASSERT_TRUE(h.Latest("SAP.ETR", latest));
    EXPECT_EQ(latest.price, 99.0);
    EXPECT_EQ(latest.previousClose, 100);
    EXPECT_TRUE(std::isnan(latest.change)) << "no number stays no number";

    // A range, and what is no price is not stored.
    QList<HistoryPoint> range;
    // The range begins one second after the first point, so of the points at Noon and Noon + 100
    // it holds the second alone.
    ASSERT_TRUE(h.Read("SAP.ETR", Noon + 1, Noon + 3 * Minute, range));
    EXPECT_EQ(range.size(), 1);
    // A NaN and a price of 0 both count as no price. Such quotes are dropped without an error: the
    // result is still Written, SAP.ETR keeps its two points, and X does not turn up among the
    // symbols below.
    ASSERT_EQ(h.Store({Quote("SAP.ETR", Noon + 5 * Minute, HistoryQuote::NoNumber), Quote("X", Noon, 0)},
                      Noon + 5 * Minute),
              PriceHistory::Result::Written);
    EXPECT_EQ(All("SAP.ETR").size(), 2);
    QStringList symbols;
    ASSERT_TRUE(h.Symbols(symbols));
    // The names come sorted, not in the order they were stored in: SAP.ETR was first in the first
    // run.
    EXPECT_EQ(symbols, (QStringList{"MSFT", "SAP.ETR"}));

    // The file as promised: WAL, the schema's version.
    OtherConnection other(Path());
    // Both settings are kept in the database file itself, so a connection that did not set them
    // can read them back.
    EXPECT_EQ(other.Value("PRAGMA journal_mode").toString(), "wal");
    EXPECT_EQ(other.Value("PRAGMA user_version").toInt(), PriceHistory::SchemaVersion);
}

// A run of many securities goes in many rows per statement: each row keeps
// its own price and previous close, whatever its neighbours are.
TEST_F(History, ALargeRunKeepsEveryFigureOfEachQuote) {
    QList<HistoryQuote> run;
    for (int i = 0; i < 150; ++i) {
        // Figures, missing figures and non-ASCII symbols alternate with different periods (10 for
        // the symbol, 2 for the previous close, 3 for the change), and each price is 10 + i. A row
        // that took a value of its neighbour would therefore show a wrong price, or a close where
        // none belongs.
        HistoryQuote q =
            Quote(i % 10 == 3 ? QStringLiteral("MÜNCH%1.ETR").arg(i) : QStringLiteral("S%1").arg(i), Noon + i,
                  10 + i, i % 2 ? 9 + i : HistoryQuote::NoNumber);
        q.change = i % 3 ? 0.5 * i : HistoryQuote::NoNumber;
        // This hits i = 5, 22, 39, 56, 73, 90, 107, 124 and 141: odd ones get 0, even ones NaN.
        // Nine of the 150 quotes thus have no price and 141 are stored, which is still above the
        // 128 asked for at the end.
        if (i % 17 == 5)
            q.price = i % 2 ? 0 : HistoryQuote::NoNumber; // no price: no point
        run.append(q);
    }
    PriceHistory h(Path());
    ASSERT_EQ(h.Append(run, Noon), PriceHistory::Result::Written);
    QStringList symbols;
    ASSERT_TRUE(h.Symbols(symbols));
    int stored = 0;
    for (const HistoryQuote& q : run) {
        HistoryQuote latest;
        const bool found = h.Latest(q.symbol, latest);
        // The comparison with 0 is false for NaN too, so this one condition covers both kinds of
        // quote without a price. ASSERT stops here because the checks that follow would read a
        // quote that was not filled.
        ASSERT_EQ(found, q.price > 0) << q.symbol.toStdString();
        if (!found)
            continue;
        ++stored;
        EXPECT_EQ(latest.time, q.time);
        EXPECT_EQ(latest.price, q.price);
        // NaN is not equal to itself, so EXPECT_EQ on two missing closes would fail. Whether one
        // is there is compared first, and the value if there is one.
        EXPECT_EQ(std::isnan(latest.previousClose), std::isnan(q.previousClose));
        if (!std::isnan(q.previousClose)) {
            EXPECT_EQ(latest.previousClose, q.previousClose) << q.symbol.toStdString();
        }
    }
    EXPECT_EQ(symbols.size(), stored);
    EXPECT_GT(stored, 128) << "more than two full statements' worth";
}

TEST_F(History, ThinningKeepsTheBounds) {
    PriceHistory h(Path());
    const qint64 start = Noon - 4000 * Day; // about eleven years before
    // As the runs would come: each stores at its own time.
    // The clock leaps from one run to the next: each is believed.
    auto run = [&](qint64 time, double price) {
        // The first run has no file yet, and ForgetClock would open an empty database without a
        // thinning table. From the second run on, the marks are cleared so that a leap of hundreds
        // of days counts as the right time.
        if (QFile::exists(Path()))
            ForgetClock(Path());
        ASSERT_EQ(h.Store({Quote("A", time, price)}, time), PriceHistory::Result::Written) << time;
    };
    run(start, 1);                              // older than ten years by the end
    run(start + 400 * Day, 2);                  // about nine years before: kept as the day's only point
    const qint64 tenDaysBack = Noon - 10 * Day; // 10:00 .. 15:30 on one day
    // Noon minus ten days is 12:00 of that day, so these three points lie at 10:00, 10:01 and
    // 15:30.
    run(tenDaysBack - 2 * 3600, 3);
    run(tenDaysBack - 2 * 3600 + Minute, 4);
    run(tenDaysBack + 3 * 3600 + 30 * Minute, 5); // the day's last
    const qint64 threeDaysBack = Noon - 3 * Day;
    run(threeDaysBack, 6);
    run(threeDaysBack + 20, 7); // same minute: replaces
    run(threeDaysBack + Minute, 8);
    run(Noon, 9);

    const QList<HistoryPoint> points = All("A");
    QList<double> prices;
    for (const HistoryPoint& p : points)
        prices.append(p.price);
    // By the last run, 1 is 4,000 days old and beyond the ten years, while 2 is 3,600 days old and
    // stays. Of 3, 4 and 5 the day's last is left. Three days back the minutes are still kept
    // apart, so 7 and 8 both stay; 6 went because 7 came 20 seconds later in its minute.
    EXPECT_EQ(prices, (QList<double>{2, 5, 7, 8, 9}));
    // A thinned day keeps the surviving point's real time, here 15:30, and not the start of the
    // day. value(1) gives 0 when the list is too short, so a missing point fails the check and
    // does not stop the program.
    EXPECT_EQ(Times("A").value(1), tenDaysBack + 3 * 3600 + 30 * Minute);

    // Points that age later are thinned when they leave the per-minute days.
    run(Noon + 10 * Day, 10);
    prices.clear();
    for (const HistoryPoint& p : All("A"))
        prices.append(p.price);
    // Ten days on, the day with 7 and 8 is 13 days old and shrinks to its last point. 9 is ten
    // days old but the sole point of its day, and 2 has reached 3,610 days, still within ten
    // years.
    EXPECT_EQ(prices, (QList<double>{2, 5, 8, 9, 10}));
}

TEST_F(History, ADamagedFileIsMovedAsideAndANewOneStarted) {
    const QByteArray garbage = QByteArray("kein SQLite ") + QByteArray(5000, 'x');
    dir.Write(PriceHistory::FileName(), garbage);
    PriceHistory h(Path());
    // Damaged does not mean that the run was lost: the bad file is renamed and the quote goes into
    // a new one, as the single point read below shows. The same PriceHistory object goes on
    // working with the new file.
    ASSERT_EQ(h.Store({Quote("A", Noon, 1.5)}, Noon), PriceHistory::Result::Damaged);
    EXPECT_EQ(h.MovedAsideTo(), Path() + ".defekt");
    // Byte for byte the old content, so the file was moved and not repaired or rewritten.
    EXPECT_EQ(dir.Read("Verlauf.sqlite.defekt"), garbage);
    EXPECT_EQ(All("A").size(), 1);
    EXPECT_NE(HistoryRecorder::NoteFor(PriceHistory::Result::Damaged, h).indexOf("Verlauf.sqlite.defekt"),
              -1);

    // The next damage keeps the first one.
    dir.Write(PriceHistory::FileName(), garbage + "2");
    // The second bad file differs from the first by its trailing 2, so the comparison below would
    // notice if it had taken the first one's place. When the plain name is taken, the copy gets a
    // number, starting with 2.
    ASSERT_EQ(h.Store({Quote("A", Noon + Minute, 2.5)}, Noon + Minute), PriceHistory::Result::Damaged);
    EXPECT_EQ(h.MovedAsideTo(), Path() + ".defekt.2");
    EXPECT_EQ(dir.Read("Verlauf.sqlite.defekt"), garbage);
    EXPECT_EQ(All("A").size(), 1);

    // Reading a damaged file fails with a German reason and moves nothing.
    dir.Write(PriceHistory::FileName(), garbage);
    QList<HistoryPoint> points;
    EXPECT_FALSE(h.Read("A", 0, Noon * 2, points));
    EXPECT_EQ(h.ErrorText(), "die Datei ist beschädigt");
    EXPECT_EQ(dir.Read(PriceHistory::FileName()), garbage);
}

TEST_F(History, ALockedFileIsWrittenAtTheNextRun) {
    HistoryRecorder& recorder = HistoryRecorder::Instance();
    ASSERT_EQ(recorder.Record({Quote("A", Noon, 1)}, Noon), PriceHistory::Result::Written);
    // The recorder is shared by the whole process; taking the note now drops one left from
    // earlier, so that the checks below see what this test caused.
    recorder.TakeNote();
    {
        OtherConnection other(Path());
        // BEGIN IMMEDIATE takes SQLite's write lock at once, not at the first change. The
        // recorder's write then meets a lock held by another connection, as it would with a second
        // program at work.
        ASSERT_TRUE(other.Exec("BEGIN IMMEDIATE"));
        ASSERT_TRUE(other.Exec("INSERT INTO securities(symbol) VALUES('B')"));
        // The quotes of a run that meets a lock are kept in memory, counted by PendingCount, and
        // go in with the next run that succeeds.
        EXPECT_EQ(recorder.Record({Quote("A", Noon + Minute, 2)}, Noon + Minute),
                  PriceHistory::Result::Locked);
        EXPECT_EQ(recorder.PendingCount(), 1);
        EXPECT_EQ(recorder.TakeNote(),
                  "Der Verlauf ist gesperrt; die Kurse werden beim nächsten Update nachgetragen.");
        EXPECT_EQ(recorder.TakeNote(), "") << "a note is shown once";
        other.Exec("ROLLBACK");
    }
    ASSERT_EQ(recorder.Record({Quote("A", Noon + 2 * Minute, 3)}, Noon + 2 * Minute),
              PriceHistory::Result::Written);
    EXPECT_EQ(recorder.PendingCount(), 0);
    EXPECT_EQ(recorder.TakeNote(), "");
    // The run held back is written with its own time, one minute after Noon, and not with that of
    // the run that finally carried it into the file.
    EXPECT_EQ(Times("A"), (QList<qint64>{Noon, Noon + Minute, Noon + 2 * Minute}));
}

TEST_F(History, ANewerFileIsLeftAloneAnOlderOneUpgraded) {
    {
        OtherConnection other(Path());
        ASSERT_TRUE(other.Exec("CREATE TABLE future(x)"));
        ASSERT_TRUE(other.Exec("PRAGMA user_version=99"));
    }
    // Read after the other connection has closed, so that its bytes are complete in the file. The
    // comparison below is strict: even switching the journal mode to WAL would change bytes in the
    // file's header.
    const QByteArray before = dir.Read(PriceHistory::FileName());
    PriceHistory h(Path());
    EXPECT_EQ(h.Store({Quote("A", Noon, 1)}, Noon), PriceHistory::Result::NewerVersion);
    EXPECT_EQ(dir.Read(PriceHistory::FileName()), before);
    EXPECT_FALSE(QFile::exists(Path() + ".defekt"));

    // Version 0 (an empty database): upgraded step by step to the current schema.
    QFile::remove(Path());
    {
        OtherConnection other(Path());
        // Creating a table makes SQLite write a real file with a header; without a change it would
        // stay at 0 bytes. user_version is 0 until somebody sets it.
        other.Exec("CREATE TABLE unrelated(x)");
    }
    EXPECT_EQ(h.Store({Quote("A", Noon, 1)}, Noon), PriceHistory::Result::Written);
    EXPECT_EQ(All("A").size(), 1);
    OtherConnection other(Path());
    EXPECT_EQ(other.Value("PRAGMA user_version").toInt(), PriceHistory::SchemaVersion);
}

TEST_F(History, AppendedPointsMoveInBatchesAndReadTheSameBeforeAndAfter) {
    PriceHistory h(Path());
    // Store appends to the table recent and moves its rows to points once this many wait. The
    // first two calls leave 2 + 1 = 3 rows there, so nothing moves; the next brings the fourth,
    // and all four go over together.
    h.SetMergeRows(4);
    ASSERT_EQ(h.Store({Quote("A", Noon, 1), Quote("B", Noon, 5)}, Noon), PriceHistory::Result::Written);
    ASSERT_EQ(h.Store({Quote("A", Noon + Minute, 2)}, Noon + Minute), PriceHistory::Result::Written);
    OtherConnection other(Path());
    EXPECT_EQ(other.Value("SELECT count(*) FROM recent").toInt(), 3);
    EXPECT_EQ(other.Value("SELECT count(*) FROM points").toInt(), 0);
    EXPECT_EQ(Times("A"), (QList<qint64>{Noon, Noon + Minute}));
    // The fourth point moves all four; then a later fetch of the same minute waits apart.
    ASSERT_EQ(h.Store({Quote("A", Noon + 2 * Minute, 3)}, Noon + 2 * Minute), PriceHistory::Result::Written);
    EXPECT_EQ(other.Value("SELECT count(*) FROM recent").toInt(), 0);
    EXPECT_EQ(other.Value("SELECT count(*) FROM points").toInt(), 4);
    ASSERT_EQ(h.Store({Quote("A", Noon + 2 * Minute + 30, 3.5)}, Noon + 2 * Minute + 30),
              PriceHistory::Result::Written);
    // A's minute Noon + 120 now has a merged point with price 3 and an appended one, 30 seconds
    // later, with 3.5. The read combines both tables and lets the later time win, so there are
    // three points and not four.
    QList<HistoryPoint> a = All("A");
    ASSERT_EQ(a.size(), 3);
    EXPECT_EQ(a[2].time, Noon + 2 * Minute + 30);
    EXPECT_EQ(a[2].price, 3.5);
    HistoryQuote latest;
    ASSERT_TRUE(h.Latest("A", latest));
    EXPECT_EQ(latest.price, 3.5);
    QStringList symbols;
    ASSERT_TRUE(h.Symbols(symbols));
    EXPECT_EQ(symbols, (QStringList{"A", "B"}));
}

TEST_F(History, AFileOfTheFirstVersionIsUpgradedAndKeepsItsPoints) {
    {
        OtherConnection other(Path());
        ASSERT_TRUE(
            other.Exec("CREATE TABLE points(symbol TEXT NOT NULL, minute INTEGER NOT NULL, time INTEGER "
                       "NOT NULL, price REAL NOT NULL, change REAL, high REAL, low REAL, previous_close "
                       "REAL, PRIMARY KEY(symbol, minute)) WITHOUT ROWID"));
        ASSERT_TRUE(other.Exec("CREATE TABLE thinning(through_day INTEGER NOT NULL)"));
        // The thinning table holds a day number, here 20522 - 7 = 20515: days up to it count as
        // thinned already.
        ASSERT_TRUE(other.Exec(QStringLiteral("INSERT INTO thinning VALUES(%1)").arg(Noon / Day - 7)));
        ASSERT_TRUE(
            other.Exec(QStringLiteral("INSERT INTO points VALUES('A', %1, %2, 1.5, NULL, NULL, NULL, 1)")
                           .arg(Noon / Minute)
                           .arg(Noon)));
        ASSERT_TRUE(other.Exec("PRAGMA user_version=1"));
    }
    EXPECT_EQ(All("A").size(), 1) << "an older file reads as it is";
    PriceHistory h(Path());
    // The first write brings the file to the current schema before it adds the point. The read
    // above came through a PriceHistory that had written nothing, and it had to cope with the old
    // tables.
    ASSERT_EQ(h.Store({Quote("A", Noon + Minute, 2.5)}, Noon + Minute), PriceHistory::Result::Written);
    OtherConnection other(Path());
    EXPECT_EQ(other.Value("PRAGMA user_version").toInt(), PriceHistory::SchemaVersion);
    // sqlite_master also lists the indexes SQLite makes by itself for a PRIMARY KEY or UNIQUE
    // column, so such a constraint on recent would be counted too.
    EXPECT_EQ(other.Value("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'recent'")
                  .toInt(),
              0)
        << "the appended points keep no index";
    EXPECT_EQ(Times("A"), (QList<qint64>{Noon, Noon + Minute}));
}

TEST_F(History, AFileOfTheLastVersionGetsTheCurrenciesInPlaceKeepingEveryPoint) {
    {
        // As the version before wrote it: points merged and appended, clock marks.
        OtherConnection other(Path());
        for (const char* sql :
             {"CREATE TABLE points(symbol TEXT NOT NULL, minute INTEGER NOT NULL, time INTEGER NOT NULL, "
              "price REAL NOT NULL, change REAL, high REAL, low REAL, previous_close REAL, PRIMARY "
              "KEY(symbol, "
              "minute)) WITHOUT ROWID",
              "CREATE TABLE thinning(through_day INTEGER NOT NULL, trusted_time INTEGER, streak_first "
              "INTEGER, "
              "streak_last INTEGER)",
              "CREATE TABLE recent(symbol TEXT NOT NULL, time INTEGER NOT NULL, price REAL NOT NULL, change "
              "REAL, high REAL, low REAL, previous_close REAL)",
              "PRAGMA user_version=4"})
            ASSERT_TRUE(other.Exec(sql)) << sql;
        ASSERT_TRUE(other.Exec(QStringLiteral("INSERT INTO thinning VALUES(%1, %2, NULL, NULL)")
                                   .arg(Noon / Day - 7)
                                   .arg(Noon + Minute)));
        // Each security gets one point in each table, a minute apart, so the upgrade has to carry
        // over both tables to pass the comparison of times at the end.
        for (const char* symbol : {"A", "B"}) {
            ASSERT_TRUE(
                other.Exec(QStringLiteral("INSERT INTO points VALUES('%1', %2, %3, 1.5, 0.1, 2, 1, 1.4)")
                               .arg(symbol)
                               .arg(Noon / Minute)
                               .arg(Noon)));
            ASSERT_TRUE(
                other.Exec(QStringLiteral("INSERT INTO recent VALUES('%1', %2, 1.6, NULL, NULL, NULL, NULL)")
                               .arg(symbol)
                               .arg(Noon + Minute)));
        }
    }
    {
        // This schema has no table for currencies at all. ReadCurrencies must treat that as
        // nothing known and succeed, since a reader may meet the file before a writer has upgraded
        // it.
        PriceHistory h(Path());
        QHash<QString, QString> currencies;
        ASSERT_TRUE(h.ReadCurrencies(currencies)) << "a file of the last version reads as none";
        EXPECT_TRUE(currencies.isEmpty());
    }
    // The two runs cover both ways a currency can arrive late: A changes from GBp to USD, and B
    // has none at first and is then given EUR. The currencies read at the end are the latest
    // named.
    HistoryQuote a = Quote("A", Noon + 2 * Minute, 2.5), b = Quote("B", Noon + 2 * Minute, 3.5);
    a.currency = "GBp";
    {
        PriceHistory h(Path());
        ASSERT_EQ(h.Append({a, b}, Noon + 2 * Minute), PriceHistory::Result::Written)
            << h.ErrorText().toStdString();
        a.currency = "USD";
        b.currency = "EUR";
        a.time = b.time = Noon + 3 * Minute;
        ASSERT_EQ(h.Append({a, b}, Noon + 3 * Minute), PriceHistory::Result::Written);
    }
    // Pairs the row number of each security with its symbol. If a row were deleted and inserted
    // again it could get a new number, so equal texts before and after show that the rows were
    // left in place.
    const auto rowIds = [this] {
        OtherConnection other(Path());
        return other.Value("SELECT group_concat(rowid || symbol) FROM securities").toString();
    };
    const QString before = rowIds();
    // A new connection finds the upgraded file good, and a repeated currency is not written again.
    PriceHistory h(Path());
    a.time = b.time = Noon + 4 * Minute;
    ASSERT_EQ(h.Store({a, b}, Noon + 4 * Minute), PriceHistory::Result::Written)
        << h.ErrorText().toStdString();
    EXPECT_FALSE(QFile::exists(Path() + ".defekt"));
    EXPECT_EQ(rowIds(), before);
    OtherConnection other(Path());
    EXPECT_EQ(other.Value("PRAGMA user_version").toInt(), PriceHistory::SchemaVersion);
    for (const char* symbol : {"A", "B"})
        EXPECT_EQ(Times(symbol), (QList<qint64>{Noon, Noon + Minute, Noon + 2 * Minute, Noon + 3 * Minute,
                                                Noon + 4 * Minute}))
            << symbol;
    QHash<QString, QString> currencies;
    ASSERT_TRUE(h.ReadCurrencies(currencies)) << h.ErrorText().toStdString();
    EXPECT_EQ(currencies, (QHash<QString, QString>{{"A", "USD"}, {"B", "EUR"}}));
}

namespace {

// Everything a reader of the history gets for these securities, as text.
QStringList EveryRead(PriceHistory& h, const QStringList& symbols) {
    // Each answer becomes a line of text together with the success flag of its call, so two states
    // of a file can be compared with one EXPECT_EQ, and a failed read differs from an empty one.
    // Figures go through QString::number, which keeps six significant digits, enough for the ones
    // used here.
    QStringList out;
    auto number = [](double v) { return std::isnan(v) ? QStringLiteral("-") : QString::number(v); };
    auto series = [&](const QList<HistoryPoint>& points) {
        QStringList s;
        for (const HistoryPoint& p : points)
            s << QStringLiteral("%1=%2").arg(p.time).arg(number(p.price));
        return s.join(' ');
    };
    QStringList all;
    const bool listed = h.Symbols(all);
    out << QStringLiteral("symbols %1 %2").arg(listed).arg(all.join(','));
    QHash<QString, QString> currencies;
    const bool named = h.ReadCurrencies(currencies);
    out << QStringLiteral("currencies %1").arg(named);
    QStringList keys = currencies.keys();
    // QHash gives its keys in no fixed order, so without sorting two equal answers could come out
    // as different texts.
    keys.sort();
    for (const QString& k : keys)
        out << k + ':' + currencies[k];
    for (const QString& symbol : symbols) {
        QList<HistoryPoint> points;
        const bool read = h.Read(symbol, 0, std::numeric_limits<qint64>::max(), points);
        out << symbol + " read " + QString::number(read) + ' ' + series(points);
        // Read replaces the list's content, so the same variable can serve again. The range takes
        // in its first second: for the file of WriteVersionFive, A gives the points at Noon, Noon
        // + 90 and Noon + 125, but not the one at Noon + 180.
        const bool range = h.Read(symbol, Noon, Noon + 2 * Minute + 30, points);
        out << symbol + " range " + QString::number(range) + ' ' + series(points);
        HistoryQuote q;
        const bool latest = h.Latest(symbol, q);
        out << symbol + " latest " +
                   (latest ? QStringLiteral("%1 %2 %3 %4 %5 %6")
                                 .arg(q.time)
                                 .arg(number(q.price), number(q.change), number(q.high), number(q.low),
                                      number(q.previousClose))
                           : QStringLiteral("none"));
        qint64 oldest = 0;
        const bool found = h.Oldest(symbol, oldest);
        out << symbol + " oldest " + (found ? QString::number(oldest) : QStringLiteral("none"));
    }
    QHash<QString, QList<HistoryPoint>> newest;
    // The span of 150 seconds counts back from each security's own newest point, not from a common
    // time. A's newest is at Noon + 180, so its list begins at Noon + 30 and leaves out the point
    // at Noon.
    const bool any = h.ReadNewest(symbols, 150, newest);
    out << QStringLiteral("newest %1").arg(any);
    for (const QString& symbol : symbols)
        out << symbol + " newest " + series(newest.value(symbol));
    return out;
}

// A file as the version before this one wrote it: points merged (some
// thinned to a day's last, one a filled close without figures), appended
// points (one of a merged minute, earlier; two in one minute; a security
// only appended), currencies (one of a security without points), clock marks.
void WriteVersionFive(const QString& path) {
    OtherConnection other(path);
    // The statements depend on their order: tables before their rows. The minute column is worked
    // out by hand as time / 60 next to the full time, and several times lie off the full minute
    // (by 5, 10, 17 or 30 seconds), so an upgrade that dropped the seconds would be noticed.
    const QStringList sql{
        "CREATE TABLE points(symbol TEXT NOT NULL, minute INTEGER NOT NULL, time INTEGER NOT NULL, price "
        "REAL NOT "
        "NULL, change REAL, high REAL, low REAL, previous_close REAL, PRIMARY KEY(symbol, minute)) WITHOUT "
        "ROWID",
        "CREATE TABLE thinning(through_day INTEGER NOT NULL, trusted_time INTEGER, streak_first INTEGER, "
        "streak_last INTEGER)",
        "CREATE TABLE recent(symbol TEXT NOT NULL, time INTEGER NOT NULL, price REAL NOT NULL, change REAL, "
        "high "
        "REAL, low REAL, previous_close REAL)",
        "CREATE TABLE securities(symbol TEXT PRIMARY KEY, currency TEXT)",
        QStringLiteral("INSERT INTO thinning VALUES(%1, %2, %3, %4)")
            .arg(Noon / Day - 7)
            .arg(Noon + 3 * Minute)
            .arg(Noon - Day)
            .arg(Noon),
        QStringLiteral(
            "INSERT INTO points VALUES('A', %1, %2, 1.25, 0.5, 2, 1, 1.4), ('A', %3, %4, 1.5, NULL, "
            "NULL, NULL, NULL), ('A', %5, %6, 2.125, 0.1, 2.5, 2, 2), ('A', %7, %8, 2.5, 0.2, 2.75, 2, 2)")
            .arg((Noon - 10 * Day + 17) / Minute)
            .arg(Noon - 10 * Day + 17)
            .arg((Noon - 9 * Day) / Minute)
            .arg(Noon - 9 * Day)
            .arg(Noon / Minute)
            .arg(Noon)
            .arg(Noon / Minute + 1)
            .arg(Noon + Minute + 30),
        QStringLiteral(
            "INSERT INTO points VALUES('B', %1, %2, 7, NULL, NULL, NULL, NULL), ('Ä.DE', %3, %4, 3, 0.3, "
            "3.5, 2.5, 2.7)")
            .arg((Noon - 20 * Day) / Minute)
            .arg(Noon - 20 * Day)
            .arg(Noon / Minute)
            .arg(Noon + 5),
        QStringLiteral(
            "INSERT INTO recent VALUES('A', %1, 9, 0.9, 9, 9, 9), ('C', %2, 7, 0.3, 8, 6, 6.5), ('A', "
            "%2, 3, NULL, NULL, NULL, NULL), ('A', %3, 4, 0.4, 4, 3, 3.5), ('A', %4, 5, 0.7, 6, 4, 4.3)")
            .arg(Noon + Minute + 10)
            .arg(Noon + 2 * Minute)
            .arg(Noon + 2 * Minute + 5)
            .arg(Noon + 3 * Minute),
        "INSERT INTO securities VALUES('A', 'EUR'), ('C', 'USD'), ('D', 'GBp')",
        "PRAGMA user_version=5",
    };
    for (const QString& statement : sql)
        ASSERT_TRUE(other.Exec(statement)) << statement.toStdString();
}

} // namespace

TEST_F(History, AFileOfVersionFiveIsMadeCompactInPlaceAndReadsAsBefore) {
    WriteVersionFive(Path());
    // D has a currency but no point, and X is in no table. Both must answer as having no points,
    // before the upgrade and after it.
    const QStringList symbols{"A", "B", "C", "D", "Ä.DE", "X"};
    PriceHistory h(Path());
    // Read as it is (before a writer upgrades it, or on a read-only file system).
    const QStringList before = EveryRead(h, symbols);
    const auto has = [&](const QString& line) { return before.contains(line); };
    // Six points are left of the eight rows for A. The appended 9 at Noon + 70 loses to the merged
    // 2.5 at Noon + 90, the later time of that minute, although it sits in the newer table. Of 3
    // at Noon + 120 and 4 at Noon + 125, the latter stands for the minute.
    EXPECT_TRUE(has(QStringLiteral("A read 1 %1=1.25 %2=1.5 %3=2.125 %4=2.5 %5=4 %6=5")
                        .arg(Noon - 10 * Day + 17)
                        .arg(Noon - 9 * Day)
                        .arg(Noon)
                        .arg(Noon + Minute + 30)
                        .arg(Noon + 2 * Minute + 5)
                        .arg(Noon + 3 * Minute)))
        << before.join('\n').toStdString();
    // The previous close of the newest point (change, high and low are not kept).
    EXPECT_TRUE(has(QStringLiteral("A latest %1 5 - - - 4.3").arg(Noon + 3 * Minute)));
    EXPECT_TRUE(has(QStringLiteral("B latest %1 7 - - - -").arg(Noon - 20 * Day)));
    EXPECT_TRUE(has(QStringLiteral("C latest %1 7 - - - 6.5").arg(Noon + 2 * Minute)));
    EXPECT_TRUE(has(QStringLiteral("Ä.DE latest %1 3 - - - 2.7").arg(Noon + 5)));
    EXPECT_TRUE(has("D latest none"));
    EXPECT_TRUE(has("symbols 1 A,B,C,Ä.DE"));
    EXPECT_TRUE(has("A:EUR") && has("C:USD") && has("D:GBp"));
    EXPECT_TRUE(has(QStringLiteral("A newest %1=2.5 %2=4 %3=5")
                        .arg(Noon + Minute + 30)
                        .arg(Noon + 2 * Minute + 5)
                        .arg(Noon + 3 * Minute)));

    // Maintain upgrades the file without a run to write, and it merges the waiting points too. Its
    // clock equals the trusted time stored in the file, so it brings no leap in time.
    ASSERT_EQ(h.Maintain(Noon + 3 * Minute), PriceHistory::Result::Written) << h.ErrorText().toStdString();
    {
        OtherConnection other(Path());
        EXPECT_EQ(other.Value("PRAGMA user_version").toInt(), PriceHistory::SchemaVersion);
        EXPECT_EQ(other.Value("SELECT count(*) FROM sqlite_master WHERE name LIKE '%v5%'").toInt(), 0)
            << "the old tables are gone";
        EXPECT_EQ(other.Value("SELECT count(*) FROM recent").toInt(), 0) << "the appended points are merged";
        // In SQL, joining texts with || gives NULL as soon as one part is NULL, so this single
        // value shows that all four marks survived.
        EXPECT_EQ(other
                      .Value("SELECT through_day || ' ' || trusted_time || ' ' || streak_first || ' ' || "
                             "streak_last FROM thinning")
                      .toString(),
                  QStringLiteral("%1 %2 %3 %4")
                      .arg(Noon / Day - 7)
                      .arg(Noon + 3 * Minute)
                      .arg(Noon - Day)
                      .arg(Noon))
            << "the thinning and clock marks stay";
    }
    EXPECT_EQ(EveryRead(h, symbols), before);
    // Written on as any file of this version.
    HistoryQuote c = Quote("C", Noon + 4 * Minute, 7.5);
    c.currency = "CHF";
    ASSERT_EQ(h.Store({c}, Noon + 4 * Minute), PriceHistory::Result::Written) << h.ErrorText().toStdString();
    EXPECT_EQ(Times("C"), (QList<qint64>{Noon + 2 * Minute, Noon + 4 * Minute}));
    QHash<QString, QString> currencies;
    ASSERT_TRUE(h.ReadCurrencies(currencies));
    // C's currency was replaced by the new run's, while D keeps its own although it still has no
    // point.
    EXPECT_EQ(currencies, (QHash<QString, QString>{{"A", "EUR"}, {"C", "CHF"}, {"D", "GBp"}}));
    EXPECT_FALSE(QFile::exists(Path() + ".defekt"));
}

// The newest previous close is kept in the security's row, written when it
// changes: a run that repeats it, or one with a clock set back, leaves it; a
// close filled in after the newest point has none.
TEST_F(History, LatestGivesThePreviousCloseOfTheNewestPoint) {
    // One step is a single point written to the file, with the previous close that Latest should
    // give afterwards. The steps build on each other: expected depends on everything written
    // before.
    struct Step {
        const char* what;
        qint64 time;
        double previousClose; // NaN: a filled close
        double expected;      // NaN: none
    };
    const double none = HistoryQuote::NoNumber;
    const Step steps[] = {
        {"the first run", Noon - 3 * Day, 100, 100},
        {"the same close again", Noon - 3 * Day + Minute, 100, 100},
        {"a clock set back", Noon - 3 * Day - Minute, 90, 100},
        {"a close filled in after the newest point", Noon - 2 * Day, none, none},
        {"a new day's close", Noon - Day, 101, 101},
        {"a run without one", Noon - Day + Minute, none, none},
        {"the next run", Noon, 102, 102},
    };
    PriceHistory h(Path());
    // With a limit of one row, whatever was just appended is due for merging at the next Maintain,
    // so the loop below can look at both states after each step.
    h.SetMergeRows(1);
    qint64 newest = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // A clock set back must not move the newest point: in the third step the time is two
        // minutes before the second step's, so Latest has to go on answering with the second
        // step's time and its close of 100, not 90.
        newest = std::max(newest, step.time);
        // This step is picked out by its time and goes through Fill, which takes points of a time
        // and a price and no close. FillAdded tells how many of them were new to the file.
        if (step.time == Noon - 2 * Day) {
            ASSERT_EQ(h.Fill("A", {{step.time, 7}}, Noon), PriceHistory::Result::Written);
            ASSERT_EQ(h.FillAdded(), 1);
        } else {
            ASSERT_EQ(h.Append({Quote("A", step.time, 5, step.previousClose)}, step.time),
                      PriceHistory::Result::Written);
        }
        for (bool merged : {false, true}) {
            if (merged) {
                ASSERT_EQ(h.Maintain(step.time), PriceHistory::Result::Written);
            }
            HistoryQuote latest;
            ASSERT_TRUE(h.Latest("A", latest));
            EXPECT_EQ(latest.time, newest) << (merged ? "merged" : "appended");
            if (std::isnan(step.expected))
                EXPECT_TRUE(std::isnan(latest.previousClose)) << latest.previousClose;
            else
                EXPECT_EQ(latest.previousClose, step.expected);
        }
    }
}

TEST_F(History, MissingFileReadsAsNoPoints) {
    PriceHistory h(Path());
    // The list starts with one entry to show that Read empties it even when there is no file to
    // read from. A missing history counts as success with no points, not as an error.
    QList<HistoryPoint> points{{1, 1}};
    EXPECT_TRUE(h.Read("A", 0, Noon, points));
    EXPECT_TRUE(points.isEmpty());
    EXPECT_FALSE(QFile::exists(Path())) << "reading creates no file";
}

// The upkeep in small steps, between the runs as the writer does it: every
// point arrives, a point in both tables (merged, not yet deleted) reads once,
// and thinning in ranges of securities keeps the bounds.
TEST_F(History, UpkeepInStepsBetweenTheRunsKeepsEveryPointAndTheBounds) {
    const QStringList symbols{"A", "B.ETR", "C", "D.NAS", "E"};
    // Two files fed the same runs: one with its upkeep in steps of two rows
    // and a batch every seven points, one step after each run; one done at once.
    TempProgramDir otherDir;
    PriceHistory stepped(Path()), whole(otherDir.File(PriceHistory::FileName()));
    // Three or four quotes come in with each run, but a step handles two rows. The upkeep
    // therefore lags behind, and the reads between the runs meet batches that are half moved,
    // which is the state this test is after.
    stepped.SetMergeRows(7);
    stepped.SetStepRows(2);
    auto read = [](PriceHistory& h, const QString& symbol) {
        QList<HistoryPoint> points;
        EXPECT_TRUE(h.Read(symbol, 0, std::numeric_limits<qint64>::max(), points))
            << h.ErrorText().toStdString();
        QList<std::pair<qint64, double>> out;
        for (const HistoryPoint& p : points)
            out.append({p.time, p.price});
        return out;
    };
    // Leaving out securities with (r + i) % 4 == 0 gives them different gaps: run 0 skips the
    // first and the last, run 1 the fourth, run 2 the third, run 3 the second. Both files get the
    // same quotes, so the one written in one go serves as the reference.
    auto run = [&](qint64 time, int r) {
        QList<HistoryQuote> quotes;
        for (qsizetype i = 0; i < symbols.size(); ++i)
            if ((r + i) % 4 != 0) // not every security in every run
                quotes.append(Quote(symbols[i], time, 100 + r + i * 0.5));
        ASSERT_EQ(stepped.Append(quotes, time), PriceHistory::Result::Written);
        ASSERT_EQ(stepped.MaintainStep(time).result, PriceHistory::Result::Written);
        ASSERT_EQ(whole.Store(quotes, time), PriceHistory::Result::Written);
    };
    // One day: 40 runs 25 s apart (some in the same minute): nothing thinned.
    for (int r = 0; r < 40; ++r) {
        run(Noon + r * 25, r);
        for (const QString& symbol : symbols)
            ASSERT_EQ(read(stepped, symbol), read(whole, symbol))
                << symbol.toStdString() << " after run " << r;
    }
    // Twelve days later and further on: the first day leaves the per-minute range.
    auto leap = [&] {
        ForgetClock(Path());
        ForgetClock(otherDir.File(PriceHistory::FileName()));
    };
    // Both files need their marks cleared. If one of them took the leap of days for a wrong clock,
    // it would not thin, and the two would differ for that reason alone.
    leap();
    for (int r = 40; r < 60; ++r)
        run(Noon + 12 * Day + (r - 40) * 3600, r);
    leap();
    for (int r = 60; r < 63; ++r)
        run(Noon + 20 * Day + (r - 60) * 60, r);
    // The steps so far may have left work over; Maintain does what remains at once. From here on
    // the stepped file must equal the other one, with nothing waiting in recent.
    EXPECT_EQ(stepped.Maintain(Noon + 20 * Day + 3 * 60), PriceHistory::Result::Written);
    for (const QString& symbol : symbols) {
        const auto points = read(stepped, symbol);
        EXPECT_EQ(points, read(whole, symbol)) << symbol.toStdString();
        // The first day's points are one now: its last.
        ASSERT_FALSE(points.isEmpty());
        EXPECT_LT(points[0].first, Noon + Day);
        // The second point already belongs to the later runs, so the first day has shrunk to
        // exactly one. value(1) gives a time of 0 if there is no second point, which fails the
        // check.
        EXPECT_GE(points.value(1).first, Noon + 12 * Day) << symbol.toStdString();
    }
    OtherConnection other(Path());
    EXPECT_EQ(other.Value("SELECT count(*) FROM recent").toInt(), 0);
    // Thinning is done up to a fixed number of days before the last run: its day number is 20542,
    // less MinuteDays.
    EXPECT_EQ(other.Value("SELECT through_day FROM thinning").toLongLong(),
              (Noon + 20 * Day) / Day - PriceHistory::MinuteDays);
}

namespace {

// Overwrites a table's first page in the file (the journal copied back first).
void DamageTable(const QString& path, const QString& table) {
    int page = 0;
    {
        OtherConnection other(path);
        // Copies the journal into the main file and empties it. Otherwise a newer copy of the page
        // in the journal could hide the damage done to the file below.
        other.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
        page = other.Value("SELECT rootpage FROM sqlite_master WHERE name = '" + table + "'").toInt();
    }
    // Pages count from 1, and page 1 holds the file's header and the schema, which must stay
    // intact so that the file still opens. A table that was not found gives 0 and stops here too.
    ASSERT_GT(page, 1);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Assumes SQLite's default page size of 4096 bytes: a table whose first page is number 3
    // begins at byte 8192. The database connection is closed by now, and the QFile writes its
    // buffer out when it goes out of scope.
    ASSERT_TRUE(file.seek(qint64(page - 1) * 4096));
    file.write(QByteArray(4096, '\xff'));
}

} // namespace

TEST_F(History, TheWriterWritesTheRunsInOrderAndShutdownWritesThoseStillPending) {
    auto recorder = std::make_unique<HistoryRecorder>();
    // Runs 20 s apart, handed over faster than they are written: three share a minute.
    for (int r = 0; r < 12; ++r)
        recorder->Hand({Quote("A", Noon + r * 20, r + 1), Quote("B", Noon + r * 20, 50)}, Noon + r * 20);
    // Hand just queues a run, while Shutdown waits until the queue is written and then closes the
    // recorder for good. The two calls after it must leave no trace in the file.
    EXPECT_TRUE(recorder->Shutdown());
    recorder->Hand({Quote("A", Noon + Day, 99)}, Noon + Day);
    EXPECT_EQ(recorder->Record({Quote("A", Noon + Day, 99)}, Noon + Day), PriceHistory::Result::Failed)
        << "nothing is written after the end";
    recorder.reset();

    OtherConnection other(Path());
    // Goes to the table directly, because a read through PriceHistory would give one price for
    // each minute and hide the order in which the runs arrived. The appended rows are still
    // complete: all 12 prices of A are there.
    QSqlQuery q(other.db);
    ASSERT_TRUE(q.exec("SELECT r.price FROM recent AS r JOIN securities AS s ON s.id = r.id WHERE s.symbol = "
                       "'A' ORDER BY r.run, r.minute"));
    QList<double> appended;
    while (q.next())
        appended.append(q.value(0).toDouble());
    EXPECT_EQ(appended, (QList<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})) << "in the order handed over";
    q.finish();
    const QList<HistoryPoint> a = All("A");
    // Runs 0 to 2 lie at 0, 20 and 40 seconds, run 3 at 60, and so on up to 220 seconds: 12 runs
    // in four minutes, each minute standing at its last price.
    ASSERT_EQ(a.size(), 4); // four minutes
    EXPECT_EQ(a.last().price, 12);
}

// A writer that does not finish in time (a disk that hangs) is left to
// itself: the recorder goes, and the writer still ends its write soundly.
TEST_F(History, AShutdownThatTimesOutLeavesTheWriterToFinishOnItsOwn) {
    QList<HistoryQuote> many;
    for (int i = 0; i < 100000; ++i)
        many.append(Quote(QStringLiteral("S%1").arg(i), Noon, 1 + i % 7));
    auto recorder = std::make_unique<HistoryRecorder>();
    recorder->Hand(many, Noon);
    recorder->Hand({Quote("A", Noon, 2)}, Noon);
    // A wait of 1 ms is far too short for 100,000 securities, so Shutdown reports that the writer
    // is not done. The recorder is then destroyed while the writing goes on, so the writer must
    // not depend on the object any more.
    EXPECT_FALSE(recorder->Shutdown(1));
    recorder.reset();
    PriceHistory h(Path());
    HistoryQuote latest;
    // Polls for up to 200 times 50 ms, ten seconds in all. A belongs to the second run, so once it
    // can be read the large first run has been written too, and its last security can be checked
    // right away.
    for (int i = 0; i < 200 && !h.Latest("A", latest); ++i)
        QThread::msleep(50);
    EXPECT_EQ(latest.price, 2) << "the runs handed over are still written";
    EXPECT_EQ(All("S99999").size(), 1);
}

TEST_F(History, DamageFoundByTheUpkeepIsMovedAsideByTheWriterAndTheNextRunStartsANewFile) {
    {
        PriceHistory h(Path());
        ASSERT_EQ(h.Store({Quote("A", Noon, 1), Quote("B", Noon, 2)}, Noon), PriceHistory::Result::Written);
        // The leap of eight days makes thinning due, which moves the points out of recent. Without
        // this the table damaged below would be empty, and nothing would have to read it.
        ForgetClock(Path());
        ASSERT_EQ(h.Maintain(Noon + 8 * Day), PriceHistory::Result::Written); // in points now
    }
    DamageTable(Path(), "points");
    ForgetClock(Path());
    HistoryRecorder recorder;
    // Atomic because the listener may be called on the recorder's writer thread while the test
    // reads the count on its own.
    std::atomic<int> told{0};
    recorder.SetNoteListener(this, [&told] { ++told; });
    // The run itself only appends; its upkeep (thinning is due) finds the damage.
    EXPECT_EQ(recorder.Record({Quote("A", Noon + 9 * Day, 3)}, Noon + 9 * Day),
              PriceHistory::Result::Written);
    // Record returns as soon as the run itself is written. The damage comes to light in the upkeep
    // after it, so the test must wait until the writer has nothing left to do before it looks at
    // the files.
    ASSERT_TRUE(recorder.WaitIdle(10000));
    EXPECT_TRUE(QFile::exists(Path() + ".defekt"));
    EXPECT_FALSE(QFile::exists(Path())) << "the upkeep starts no file of its own";
    EXPECT_EQ(told.load(), 1);
    EXPECT_EQ(recorder.TakeNote(),
              "Der Verlauf war beschädigt und liegt nun in Verlauf.sqlite.defekt; ein neuer "
              "Verlauf wurde begonnen.");
    // The listener refers to told, which is declared after the recorder and so is destroyed before
    // it. It is taken off here so that no later note can reach a variable that is gone.
    recorder.RemoveNoteListener(this);

    EXPECT_EQ(recorder.Record({Quote("A", Noon + 9 * Day + Minute, 4)}, Noon + 9 * Day + Minute),
              PriceHistory::Result::Written);
    ASSERT_TRUE(recorder.Shutdown());
    // The point with price 3 had been appended to the file that was moved aside, so it is not in
    // the new one.
    EXPECT_EQ(Times("A"), QList<qint64>{Noon + 9 * Day + Minute});
    EXPECT_EQ(recorder.TakeNote(), "");
}

// The list asks for every security's day on each refill: a run's new prices
// must show in the next answer, not an earlier one kept for speed.
TEST(RecentPricesDay, ANewRunChangesTheDayAnotherPathStartsAfresh) {
    RecentPrices& prices = RecentPrices::Instance();
    prices.Clear();
    // Noon of the local day, unlike the UTC constant above. The quotes of the next 20 minutes then
    // fall on the same date in whatever time zone the test runs.
    const qint64 noon = QDateTime(QDate(2026, 3, 2), QTime(12, 0)).toSecsSinceEpoch();
    const auto quote = [](qint64 time, double price) {
        HistoryQuote q;
        q.symbol = QStringLiteral("714300.FSE");
        q.time = time;
        q.price = price;
        return q;
    };
    prices.Add(QStringLiteral("a.sqlite"), {quote(noon, 10), quote(noon + 600, 11)});
    // Asked twice, so that an answer may already be kept when the next Add comes; that Add has to
    // make it out of date.
    EXPECT_EQ(prices.LastTradingDay(QStringLiteral("714300.FSE")).size(), 2);
    EXPECT_EQ(prices.LastTradingDay(QStringLiteral("714300.FSE")).size(), 2);
    prices.Add(QStringLiteral("a.sqlite"), {quote(noon + 1200, 12)});
    const QList<HistoryPoint> day = prices.LastTradingDay(QStringLiteral("714300.FSE"));
    ASSERT_EQ(day.size(), 3);
    EXPECT_EQ(day.last().price, 12);
    // The next day's first move starts a new day.
    prices.Add(QStringLiteral("a.sqlite"), {quote(noon + 86400, 13)});
    EXPECT_EQ(prices.LastTradingDay(QStringLiteral("714300.FSE")).size(), 1);
    // Another path means another history file. Even without a quote the call must drop what was
    // held for the first file, so that prices of two files do not mix.
    prices.Add(QStringLiteral("b.sqlite"), {});
    EXPECT_TRUE(prices.LastTradingDay(QStringLiteral("714300.FSE")).isEmpty());
    prices.Clear();
}

namespace {

// Runs updates against a simulated market whose clock stands still until a test moves it. The
// history's own times still come from the system clock. A failed ASSERT in SetUp keeps the test
// body from running, so no test goes on without the simulator.
class HistoryUpdate : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(market.IsRunning()) << market.StartError().toStdString();
        market.WriteSettings(dir.Path());
    }
    // Starts the real program as a process of its own, which sees what is in the files and nothing
    // of this process's memory. An exit code of -1 stands for a crash. Empty lines are dropped, so
    // the size of the list is the number of points printed.
    QStringList RunHistory(const QString& symbol, int* exitCode) {
        QProcess p;
        p.start(BinDir() + QStringLiteral("tickora-update"),
                {QStringLiteral("--dir"), dir.Path(), QStringLiteral("--history"), symbol});
        p.waitForFinished(30000);
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    TempProgramDir dir{true};
    MarketSimulator market{{QStringLiteral("--time"), QString::number(MarketSimulator::FrozenTime)}};
};

} // namespace

TEST_F(HistoryUpdate, EveryRunFeedsTheHistoryAndTheTickerPrintsIt) {
    WatchList w;
    for (const char* s : {"111111.ETR", "MUBA.ETR", "BLWS.NAS", "UNKNOWNU.NAS"})
        w.FindOrAddStock(QString::fromLatin1(s));
    // Taken before the run, since the point's time must lie between this and the clock at the time
    // of the check.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    QuoteUpdateRun(&w);
    ASSERT_TRUE(HistoryRecorder::Instance().Flush(10000)) << "the run is written on the writer's thread";
    QString price111;
    {
        // The list is shared with the update code, so its entries are read under its mutex. The
        // price is copied out, and the lock is given up again before the history is read.
        QMutexLocker lock(&w.Mutex());
        price111 = w.entries[0]->Quote().price;
    }
    ASSERT_FALSE(price111.isEmpty());
    PriceHistory h(dir.File(PriceHistory::FileName()));
    QStringList symbols;
    ASSERT_TRUE(h.Symbols(symbols));
    // The unknown US symbol comes back with price 0.00: no point.
    EXPECT_EQ(symbols, (QStringList{"111111.ETR", "BLWS.NAS", "MUBA.ETR"}));
    HistoryQuote latest;
    ASSERT_TRUE(h.Latest("111111.ETR", latest));
    EXPECT_DOUBLE_EQ(latest.price, FigureText::Value(price111));
    EXPECT_GE(latest.time, before);
    EXPECT_LE(latest.time, QDateTime::currentSecsSinceEpoch());
    EXPECT_FALSE(std::isnan(latest.previousClose));
    EXPECT_TRUE(HistoryRecorder::Instance().TakeNote().isEmpty());
    // Each security's currency as its source named it, for the next session.
    QHash<QString, QString> currencies, stored;
    {
        QMutexLocker lock(&w.Mutex());
        for (const auto& e : w.entries)
            if (!e->Quote().currency.isEmpty())
                currencies.insert(e->symbol, e->Quote().currency);
    }
    EXPECT_EQ(currencies.value("111111.ETR"), "EUR");
    ASSERT_TRUE(h.ReadCurrencies(stored)) << h.ErrorText().toStdString();
    EXPECT_EQ(stored, currencies);

    int exitCode = -1;
    const QStringList lines = RunHistory("111111.ETR", &exitCode);
    EXPECT_EQ(exitCode, 0);
    ASSERT_EQ(lines.size(), 1);
    // The price is printed with the fewest digits that read back as the same number, so the text
    // can be compared exactly with what Latest gave.
    EXPECT_EQ(lines[0], QDateTime::fromSecsSinceEpoch(latest.time, Qt::UTC).toString(Qt::ISODate) + "\t" +
                            QString::number(latest.price, 'f', QLocale::FloatingPointShortest));
    EXPECT_TRUE(
        lines[0].contains(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ\\t\\d+\\.\\d+$")))
        << lines[0].toStdString();
    EXPECT_TRUE(RunHistory("UNKNOWN", &exitCode).isEmpty());
    EXPECT_EQ(exitCode, 1);

    // An update through the ticker with a damaged history: the update ends well, the note goes to stderr.
    dir.Write("Config.xml",
              "<TickoraConfig><Stocks><Stock>111111.ETR</Stock></Stocks><General><NewsName>N</NewsName>"
              "<NewsURL></NewsURL><NewsTSD></NewsTSD></General></TickoraConfig>\r\n");
    dir.Write(PriceHistory::FileName(), QByteArray(4096, 'x'));
    QProcess p;
    p.start(BinDir() + QStringLiteral("tickora-update"),
            {QStringLiteral("--dir"), dir.Path(), QStringLiteral("--tsv")});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardError()),
              "tickora-update: Der Verlauf war beschädigt und liegt nun in Verlauf.sqlite.defekt; ein neuer "
              "Verlauf wurde begonnen.\n");
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardOutput()).contains("status\tUpdate beendet.\n"));
    // One line: the damaged file went aside, and the new history holds the point of the update
    // just made.
    EXPECT_EQ(RunHistory("111111.ETR", &exitCode).size(), 1);
}

TEST_F(HistoryUpdate, ADamagedOrLockedFileNeverStopsTheUpdate) {
    dir.Write(PriceHistory::FileName(), QByteArray(4096, '\x7f'));
    WatchList w;
    w.FindOrAddStock(QStringLiteral("111111.ETR"));
    QuoteUpdateRun(&w);
    ASSERT_TRUE(HistoryRecorder::Instance().Flush(10000));
    {
        QMutexLocker lock(&w.Mutex());
        EXPECT_EQ(w.statusText, "Update beendet.");
        EXPECT_FALSE(w.entries[0]->Quote().price.isEmpty());
    }
    EXPECT_TRUE(QFile::exists(dir.File("Verlauf.sqlite.defekt")));
    EXPECT_TRUE(HistoryRecorder::Instance().TakeNote().startsWith("Der Verlauf war beschädigt"));

    OtherConnection other(dir.File(PriceHistory::FileName()));
    // On a WAL file an exclusive transaction still lets others read but keeps them from writing.
    // The run's prices therefore reach the list while the history has to wait.
    ASSERT_TRUE(other.Exec("BEGIN EXCLUSIVE"));
    market.Advance(60);
    QuoteUpdateRun(&w);
    ASSERT_TRUE(HistoryRecorder::Instance().Flush(10000));
    {
        QMutexLocker lock(&w.Mutex());
        // The status text is the same as after a run without trouble; the lock shows in the
        // recorder's note alone.
        EXPECT_EQ(w.statusText, "Update beendet.");
    }
    EXPECT_TRUE(HistoryRecorder::Instance().TakeNote().startsWith("Der Verlauf ist gesperrt"));
    other.Exec("ROLLBACK");
}

namespace {

const char* const FakeTimeLibrary = "/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1";

// One run of tickora-update on the directory's list; with an offset ("+8d")
// under libfaketime, so that its clock (and only its) stands that far off.
struct TickerRun {
    // Stays -1 unless the program ended normally, so a crash cannot pass for an exit code of 0.
    int exitCode = -1;
    QString err;
};
TickerRun RunTicker(const TempProgramDir& dir, const QString& offset = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!offset.isEmpty()) {
        // These settings go into the child's environment alone; the clock of the test and of the
        // simulator stays right.
        env.insert("LD_PRELOAD", FakeTimeLibrary);
        env.insert("FAKETIME", offset);
        // Leaves the monotonic clock real, so waiting times and timeouts in the program run as
        // usual while the date is off.
        env.insert("DONT_FAKE_MONOTONIC", "1");
        // Under AddressSanitizer the preloaded library comes before its runtime.
        const QString asan = env.value("ASAN_OPTIONS");
        // Options that are already set are kept, with the new one put behind them after a colon.
        env.insert("ASAN_OPTIONS", (asan.isEmpty() ? QString() : asan + ':') + "verify_asan_link_order=0");
    }
    p.setProcessEnvironment(env);
    p.start(BinDir() + "tickora-update", {"--dir", dir.Path(), "--tsv"});
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardError())};
}

// Writes a configuration without a news source. The symbols go into the XML as they are, so they
// must not contain characters such as < or &.
void WriteList(const TempProgramDir& dir, const QStringList& symbols) {
    QByteArray stocks;
    for (const QString& s : symbols)
        stocks += "<Stock>" + s.toUtf8() + "</Stock>";
    dir.Write("Config.xml",
              "<TickoraConfig><Stocks>" + stocks +
                  "</Stocks><General><NewsName>N</NewsName><NewsURL></NewsURL><NewsTSD></NewsTSD>"
                  "</General></TickoraConfig>\r\n");
}

} // namespace

TEST_F(HistoryUpdate, AWrongClockForASessionNeverThinsNorDeletes) {
    if (!QFile::exists(FakeTimeLibrary))
        GTEST_SKIP() << "libfaketime (Debian faketime) is not installed";
    WriteList(dir, {"111111.ETR"});
    const QString path = dir.File(PriceHistory::FileName());
    // The first run has the right time. It creates the file and gives it the clock mark that the
    // later sessions are measured against.
    ASSERT_EQ(RunTicker(dir).exitCode, 0);

    // Points of the last days by the minute, of nine days ago by the minute
    // (thinning is due for them), and one of nine years ago.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QList<HistoryQuote> old;
    for (int m = 0; m < 30; ++m) {
        old.append(Quote("OLD", now - 3 * Day + m * Minute, 10 + m));
        old.append(Quote("OLD", now - 9 * Day + m * Minute, 50 + m));
    }
    old.append(Quote("OLD", now - 9 * 365 * Day, 5));
    {
        PriceHistory h(path);
        // Append and not Store, because Store would do the upkeep at once and thin the
        // nine-day-old points before the test has begun.
        ASSERT_EQ(h.Append(old, now), PriceHistory::Result::Written);
        OtherConnection other(path);
        // Sets the mark back to twelve days ago, so that the day nine days back counts as not yet
        // thinned and a believed clock would thin it.
        ASSERT_TRUE(other.Exec(QStringLiteral("UPDATE thinning SET through_day = %1").arg(now / Day - 12)));
    }
    const auto count = [&](const QString& symbol, qint64 from, qint64 to) {
        PriceHistory h(path);
        QList<HistoryPoint> points;
        EXPECT_TRUE(h.Read(symbol, from, to, points));
        return points.size();
    };
    const qint64 far = std::numeric_limits<qint64>::max();
    ASSERT_EQ(count("111111.ETR", 0, far), 1);

    // Both offsets would do harm if believed: with eight days more, the points of three days ago
    // would be eleven days old and be thinned; with 15 years more, all 61 old points would be past
    // the ten years and be deleted.
    for (const char* offset : {"+8d", "+15y"}) {
        SCOPED_TRACE(offset);
        const TickerRun run = RunTicker(dir, QLatin1String(offset));
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(run.err.contains("Die Systemuhr geht anscheinend falsch")) << run.err.toStdString();
        EXPECT_EQ(count("OLD", 0, far), 61) << "nothing thinned or deleted";
        OtherConnection other(path);
        EXPECT_EQ(other.Value("SELECT through_day FROM thinning").toLongLong(), now / Day - 12);
    }
    // One point from the right first run and one from each of the two sessions with a wrong clock.
    // Such a session may still record its prices; just the thinning and deleting is held back.
    EXPECT_EQ(count("111111.ETR", 0, far), 3) << "the wrong sessions' points are kept";
    EXPECT_EQ(count("111111.ETR", now + 14 * 365 * Day, far), 1);

    // The right clock again: thinning resumes, every point of before is there.
    const TickerRun right = RunTicker(dir);
    EXPECT_EQ(right.exitCode, 0);
    EXPECT_EQ(right.err, "") << right.err.toStdString();
    EXPECT_EQ(count("OLD", now - 4 * Day, far), 30);
    // Of the 30 minutes nine days ago one point is left, while the 30 of three days ago are
    // untouched and the nine-year-old point is still within the ten years.
    EXPECT_EQ(count("OLD", now - 10 * Day, now - 8 * Day), 1) << "nine days ago: the day's last point";
    EXPECT_EQ(count("OLD", 0, now - 8 * 365 * Day), 1);
    EXPECT_EQ(count("111111.ETR", now + 7 * Day, far), 2) << "the points of the wrong sessions stay";
    EXPECT_GE(count("111111.ETR", 0, far), 3);
    OtherConnection other(path);
    EXPECT_EQ(other.Value("SELECT through_day FROM thinning").toLongLong(),
              now / Day - PriceHistory::MinuteDays);
}

namespace {

// A file whose tables were changed by another program.
struct Misshapen {
    // The text names the case in failures. The SQL may hold several statements, which the test
    // splits at a semicolon followed by a space, so that pair must not occur inside a statement.
    const char* what;
    const char* sql;
};
// The cases leave user_version at the current number, so the version does not give them away; the
// tables and columns have to be looked at themselves.
const Misshapen MisshapenFiles[] = {
    {"a missing table", "DROP TABLE recent"},
    {"a missing column",
     "CREATE TABLE t(through_day INTEGER NOT NULL); INSERT INTO t SELECT through_day FROM thinning; "
     "DROP TABLE thinning; ALTER TABLE t RENAME TO thinning"},
    {"a column of the wrong kind", "DROP TABLE points; CREATE TABLE points(id INTEGER NOT NULL, minute "
                                   "INTEGER NOT NULL, second INTEGER NOT "
                                   "NULL, price TEXT NOT NULL, PRIMARY KEY(id, minute)) WITHOUT ROWID"},
    {"currencies of the wrong kind",
     "DROP TABLE securities; CREATE TABLE securities(id INTEGER PRIMARY KEY, symbol TEXT NOT NULL UNIQUE, "
     "currency INTEGER, time INTEGER, change REAL, high REAL, low REAL, previous_close REAL)"},
    {"the securities of the last version",
     "DROP TABLE securities; CREATE TABLE securities(symbol TEXT PRIMARY KEY, currency TEXT)"},
};

} // namespace

TEST_F(History, AFileWithTablesOrColumnsMissingOrOfTheWrongKindIsMovedAside) {
    for (const Misshapen& m : MisshapenFiles) {
        SCOPED_TRACE(m.what);
        {
            PriceHistory h(Path());
            ASSERT_EQ(h.Store({Quote("A", Noon, 1)}, Noon), PriceHistory::Result::Written);
        }
        {
            OtherConnection other(Path());
            for (const QString& sql : QString::fromLatin1(m.sql).split("; "))
                ASSERT_TRUE(other.Exec(sql)) << sql.toStdString();
        }
        // Through the writer: its note stays until it is taken, whatever is written after.
        HistoryRecorder recorder;
        // Damaged once more goes with a run that was written: the times read below hold this run
        // and the next one, but not the point from before the change.
        EXPECT_EQ(recorder.Record({Quote("A", Noon + Minute, 2)}, Noon + Minute),
                  PriceHistory::Result::Damaged);
        EXPECT_EQ(recorder.Record({Quote("A", Noon + 2 * Minute, 3)}, Noon + 2 * Minute),
                  PriceHistory::Result::Written);
        EXPECT_EQ(
            recorder.TakeNote(),
            "Der Verlauf war beschädigt und liegt nun in Verlauf.sqlite.defekt; ein neuer Verlauf wurde "
            "begonnen.");
        ASSERT_TRUE(recorder.Shutdown());
        EXPECT_EQ(Times("A"), (QList<qint64>{Noon + Minute, Noon + 2 * Minute}));
        EXPECT_TRUE(QFile::exists(Path() + ".defekt"));
        // Removes the moved file and the journal files that may have gone with it, so that the
        // next case finds the plain name free and the note reads the same each time.
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(Path() + ".defekt" + suffix);
        QFile::remove(Path());
    }
}

TEST_F(History, AFileCutToNothingWhileInUseIsToldNotStartedAfreshSilently) {
    HistoryRecorder recorder;
    ASSERT_EQ(recorder.Record({Quote("A", Noon, 1)}, Noon), PriceHistory::Result::Written);
    ASSERT_TRUE(recorder.WaitIdle(10000)); // its upkeep would find the cut file first
    ASSERT_GT(QFileInfo(Path()).size(), 0);
    // To SQLite a file of 0 bytes is a valid empty database, so opening it would raise no error.
    // The loss can be told only by knowing that the file was in use before.
    ASSERT_TRUE(QFile::resize(Path(), 0));
    EXPECT_EQ(recorder.Record({Quote("A", Noon + Minute, 2)}, Noon + Minute), PriceHistory::Result::Damaged);
    EXPECT_EQ(recorder.TakeNote(),
              "Der Verlauf wurde während des Betriebs auf 0 Bytes gekürzt; was davon übrig ist, liegt nun in "
              "Verlauf.sqlite.defekt; ein neuer Verlauf wurde begonnen.");
    ASSERT_TRUE(recorder.Shutdown());
    EXPECT_TRUE(QFile::exists(Path() + ".defekt"));
    EXPECT_EQ(Times("A"), QList<qint64>{Noon + Minute});
}

TEST_F(History, OneShotRunsDoTheirUpkeepBeforeTheyEnd) {
    // 45 programs that each store a run of 3,000 securities and end, as from cron.
    constexpr int Securities = 3000;
    // The runs are five minutes apart and start 3 hours and 45 minutes ago, so the last one lies
    // five minutes back and none in the future. No two share a minute, so no point replaces
    // another.
    const qint64 start = QDateTime::currentSecsSinceEpoch() - 45 * 300;
    for (int run = 0; run < 45; ++run) {
        HistoryRecorder recorder;
        QList<HistoryQuote> quotes;
        for (int i = 0; i < Securities; ++i)
            quotes.append(Quote(QStringLiteral("S%1").arg(i), start + run * 300, 10 + run));
        recorder.Hand(std::move(quotes), start + run * 300);
        ASSERT_TRUE(recorder.Flush(10000));
        EXPECT_TRUE(recorder.FinishUpkeep(1000)) << "run " << run;
        ASSERT_TRUE(recorder.Shutdown());
    }
    OtherConnection other(Path());
    // At most one run's worth may still wait in recent after 45 short-lived programs. Together
    // with points there must be 135,000 rows, so nothing was lost or counted twice on the way.
    EXPECT_LE(other.Value("SELECT count(*) FROM recent").toInt(), Securities);
    EXPECT_EQ(other.Value("SELECT count(*) FROM points").toInt() +
                  other.Value("SELECT count(*) FROM recent").toInt(),
              45 * Securities);
}

namespace {

// A small tmpfs of its own, mounted while the object lives (only root may).
class SmallFileSystem {
public:
    explicit SmallFileSystem(const QString& size) {
        if (::geteuid() != 0) {
            problem = "mounting a file system needs root";
            return;
        }
        mounted = Command({"mount", "-t", "tmpfs", "-o", "size=" + size, "tmpfs", dir.path()});
        if (!mounted)
            problem = "mount -t tmpfs failed";
    }
    // The lazy unmount succeeds even if a file there is still open. The temporary directory is a
    // member and goes after this body, so the file system is detached by the time its folder is
    // removed.
    ~SmallFileSystem() {
        if (mounted)
            Command({"umount", "-l", dir.path()});
    }
    // The remount is refused while a file there is open for writing, so close the history first.
    bool ReadOnly() { return Command({"mount", "-o", "remount,ro", dir.path()}); }
    QString File(const QString& name) const { return dir.filePath(name); }

    QString problem; // why it is not there
    bool mounted = false;

private:
    // True just for a command that started, ended within ten seconds and returned 0, so a missing
    // mount program counts as a failure and the test is skipped.
    static bool Command(const QStringList& command) {
        QProcess p;
        p.start(command.first(), command.mid(1));
        return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(History, AFullDiskNamesItsReasonInGerman) {
    SmallFileSystem fs("1m");
    if (!fs.mounted)
        GTEST_SKIP() << fs.problem.toStdString();
    const QString path = fs.File(PriceHistory::FileName());
    PriceHistory h(path);
    // Creates the file and its tables while there is room, so that the failure below comes from
    // writing a run and not from setting up.
    ASSERT_EQ(h.Append({Quote("A", Noon, 1)}, Noon), PriceHistory::Result::Written);
    {
        QFile filler(fs.File("filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        // The flush after each block matters: QFile buffers its writes, and a full disk may show
        // up only when the buffer goes out.
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    QList<HistoryQuote> many;
    for (int i = 0; i < 5000; ++i)
        many.append(Quote(QStringLiteral("SYMBOL%1").arg(i), Noon + Minute, 2));
    // Failed and not Damaged: a full disk says nothing against the file, which stays where it is.
    // The same object writes the same run once the filler is gone.
    EXPECT_EQ(h.Append(many, Noon + Minute), PriceHistory::Result::Failed);
    EXPECT_EQ(h.ErrorText(), "der Datenträger ist voll");
    EXPECT_EQ(HistoryRecorder::NoteFor(PriceHistory::Result::Failed, h),
              "Der Verlauf konnte nicht geschrieben werden: der Datenträger ist voll.");
    QFile::remove(fs.File("filler"));
    EXPECT_EQ(h.Append(many, Noon + Minute), PriceHistory::Result::Written)
        << "room again: written; " << h.ErrorText().toStdString();
}

TEST_F(History, AReadOnlyFileSystemStillReads) {
    SmallFileSystem fs("4m");
    if (!fs.mounted)
        GTEST_SKIP() << fs.problem.toStdString();
    const QString path = fs.File(PriceHistory::FileName());
    {
        // The scope closes the writer before the remount. Closing the last connection also merges
        // the journal into the main file and removes it, so a reader finds everything in the one
        // file.
        PriceHistory h(path);
        ASSERT_EQ(h.Store({Quote("A", Noon, 1), Quote("A", Noon + Minute, 2)}, Noon + Minute),
                  PriceHistory::Result::Written);
    }
    ASSERT_FALSE(QFile::exists(path + "-wal")) << "the journal goes with the last connection";
    ASSERT_TRUE(fs.ReadOnly());
    PriceHistory h(path);
    QList<HistoryPoint> points;
    ASSERT_TRUE(h.Read("A", 0, std::numeric_limits<qint64>::max(), points)) << h.ErrorText().toStdString();
    EXPECT_EQ(points.size(), 2);
    HistoryQuote latest;
    EXPECT_TRUE(h.Latest("A", latest));
    EXPECT_EQ(latest.price, 2);
    // The terminal reads it too; only writing fails, with its reason.
    QProcess p;
    p.start(BinDir() + "tickora-update", {"--dir", QFileInfo(path).path(), "--history", "A"});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).count('\n'), 2);
    EXPECT_EQ(h.Append({Quote("A", Noon + 2 * Minute, 3)}, Noon + 2 * Minute), PriceHistory::Result::Failed);
    EXPECT_EQ(h.ErrorText(), "das Dateisystem ist schreibgeschützt eingehängt");
}

TEST_F(History, TheListsDaysLoadInOnePassAsEachSecuritysOwnReadGivesThem) {
    // Securities of many shapes, some of their points merged into the file's
    // order, the newest still appended.
    const qint64 now = QDateTime::currentSecsSinceEpoch() / 60 * 60;
    QList<HistoryQuote> merged, appended;
    QStringList symbols;
    for (int s = 0; s < 40; ++s) {
        const QString symbol = QStringLiteral("S%1.ETR").arg(s);
        symbols.append(symbol);
        // Days back, quiet hours and spacing follow s with the periods 4, 5 and 3, which repeat
        // together only after 60, so none of the 40 securities shares its mix with another.
        const int days = 1 + s % 4;          // how far back
        const int quietHours = (s % 5) * 12; // the last hours repeat one price (a weekend)
        for (qint64 t = now - days * Day; t <= now; t += (s % 3 + 1) * 7 * Minute) {
            const bool quiet = t > now - quietHours * 3600;
            // Within the lively hours the price changes from one point to the next, since steps of
            // 7, 14 or 21 minutes are no multiple of 17. In the quiet hours it stays at 50.
            const double price = quiet ? 50 : 50 + (t / 60 + s) % 17;
            (t > now - 3 * 3600 ? appended : merged).append(Quote(symbol, t + s % 7, price));
        }
    }
    // The two edge cases: NONE has no points at all and must come out empty, and ONE has a single
    // one, five days old, that was just appended.
    symbols.append("NONE");
    symbols.append("ONE");
    appended.append(Quote("ONE", now - 5 * Day, 3));
    {
        PriceHistory h(Path());
        // With a limit of one row the Store below merges its whole run, while the Append after it
        // leaves the last three hours waiting. Load must combine the two tables for each security.
        h.SetMergeRows(1);
        ASSERT_EQ(h.Store(merged, now), PriceHistory::Result::Written);
        ASSERT_EQ(h.Append(appended, now), PriceHistory::Result::Written);
    }
    RecentPrices& prices = RecentPrices::Instance();
    prices.Clear();
    prices.Load(Path(), symbols);
    PriceHistory h(Path());
    for (const QString& symbol : symbols) {
        // As each was read before: its newest point, then its kept days.
        QList<HistoryPoint> expected;
        HistoryQuote latest;
        if (h.Latest(symbol, latest)) {
            QList<HistoryPoint> points;
            // The reference goes one security at a time, counting KeptSeconds back from that
            // security's newest point and not from now, so a price that is days old still gives a
            // day.
            ASSERT_TRUE(h.Read(symbol, latest.time - RecentPrices::KeptSeconds, latest.time, points));
            expected = RecentPrices::TradingDay(points);
        }
        const QList<HistoryPoint> day = prices.LastTradingDay(symbol);
        // ASSERT, because the loop below uses the same index in both lists.
        ASSERT_EQ(day.size(), expected.size()) << symbol.toStdString();
        for (qsizetype i = 0; i < day.size(); ++i) {
            EXPECT_EQ(day[i].time, expected[i].time) << symbol.toStdString() << " " << i;
            EXPECT_EQ(day[i].price, expected[i].price) << symbol.toStdString() << " " << i;
        }
    }
    prices.Clear();
}
