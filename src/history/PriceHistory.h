#pragma once
#include "history/HistoryPoint.h"
#include "history/HistoryQuote.h"
#include "history/HistoryUpkeep.h"

#include <QHash>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

struct sqlite3;

// The price history in one SQLite file ("Verlauf.sqlite" in the program
// directory), through Qt SQL and its SQLite driver.
//
// Reading opens its own connection on the calling thread and closes it
// before it returns. Writing keeps one connection open from Store to Store
// (a warm cache, no copy of the journal at every close): Qt's connections
// belong to the thread that made them, so an object that has stored is used
// and destroyed on that one thread (HistoryRecorder keeps its own writer
// thread for that); callers that write from several threads of one process
// serialise the writes.
//
// The file: WAL journal, the schema's version in PRAGMA user_version
// (upgraded step by step when an older file is opened for writing; a newer
// one is read but never written). Per security one point per minute for the
// last seven days, one per day (the day's last, in UTC) before, and nothing
// older than ten years.
//
// Two tables hold the points, each security by its id from "securities": a
// run appends to "recent" (a few pages at its end, however many securities
// the run has, keyed by run and security so that one security's are found
// run by run), and every MergeRows points (or MergeRuns runs, or when
// thinning is due) they move to "points", ordered by security and minute for
// reading, in the small steps of HistoryUpkeep. Reading looks at both. A file
// of an older version that is only read is seen in today's shape through
// temporary views of the connection that reads it.
class PriceHistory {
public:
    static constexpr int SchemaVersion = 6;
    // New points wait in a table of their own until there are this many (or
    // thinning is due), then they move to the points ordered by security.
    static constexpr int MergeRows = HistoryUpkeep::MergeRows;
    static constexpr int MinuteDays =
        HistoryUpkeep::MinuteDays;                             // whole UTC days before today kept per minute
    static constexpr int KeptYears = HistoryUpkeep::KeptYears; // older points are removed
    static constexpr int BusyTimeoutMs = 250;

    static QString FileName() { return QStringLiteral("Verlauf.sqlite"); }

    enum class Result {
        Written,      // everything stored
        Locked,       // another connection held the file too long; nothing stored
        Damaged,      // the file was damaged: moved aside, a new one started and written
        NewerVersion, // the file comes from a newer program; nothing stored
        Failed,       // nothing stored; ErrorText() says why
    };

    explicit PriceHistory(QString path);
    ~PriceHistory();
    PriceHistory(const PriceHistory&) = delete;
    PriceHistory& operator=(const PriceHistory&) = delete;
    // How many appended points wait before they move (MergeRows unless set).
    void SetMergeRows(int rows) { mergeRows = rows; }
    // Rows per step of the upkeep (HistoryUpkeep::StepRows unless set).
    void SetStepRows(int rows) { stepRows = rows; }
    // At most this many appended points per batch of the upkeep (0: no bound).
    void SetMostBatchRows(qint64 rows) { mostBatchRows = rows; }

    // Append, then Maintain: the run's points committed before the upkeep
    // starts (upkeep that finds the file busy is left for a later call).
    Result Store(const QList<HistoryQuote>& quotes, qint64 now);
    // One transaction: upgrades the schema if needed and stores every quote
    // that has a price above 0 (a later fetch in the same minute replaces
    // the earlier one), and the currency a quote names where the file holds another.
    Result Append(const QList<HistoryQuote>& quotes, qint64 now);
    // The whole upkeep that is due, step after step: moves the appended
    // points over when MergeRows have gathered, and thins the points that
    // have grown older than the bounds by now (seconds since 1970 UTC) once
    // per UTC day. A file that is not there is left so.
    Result Maintain(qint64 now);
    // One step of it (one short transaction); more tells whether another is
    // due. The writer calls it between runs.
    struct Upkeep {
        Result result;
        bool more;
    };
    Upkeep MaintainStep(qint64 now);

    // Closes of past days from a quote source: one point a day at the
    // close's own time, for the days that have no point yet (a point the
    // program fetched itself is never replaced, a second fill adds nothing),
    // none of today or later and none older than KeptYears. FillAdded tells
    // how many were new.
    Result Fill(const QString& symbol, const QList<HistoryPoint>& closes, qint64 now);
    int FillAdded() const { return filled; }
    // The oldest point of a symbol; false when it has none or the file cannot be read.
    bool Oldest(const QString& symbol, qint64& time);

    // The note that this session's clock looks wrong, once per session; "" when none.
    QString TakeClockNote();
    // Whether the last Damaged result was a file cut to 0 bytes while in use.
    bool Truncated() const { return truncated; }

    // The points of a symbol fetched from..to (inclusive), oldest first. A
    // missing file reads as no points. False when the file cannot be read.
    bool Read(const QString& symbol, qint64 from, qint64 to, QList<HistoryPoint>& points);
    // For each of the symbols that has points: those of the last `seconds`
    // before its own newest point, oldest first, one per minute as Read gives
    // them. One pass over the file for all of them (each symbol's range found
    // by its key); false when the file cannot be read. With dayOffset (seconds
    // east of UTC) the merged points are read only from about the midnight
    // of that clock before the newest one (the appended ones all).
    bool ReadNewest(const QStringList& symbols, qint64 seconds, QHash<QString, QList<HistoryPoint>>& out,
                    std::optional<qint64> dayOffset = std::nullopt);
    // The newest point of a symbol (time and price) with the previous close
    // of its newest fetch (none after a newer close filled in; change, high
    // and low are not kept: NaN); false (and quote untouched) when there are
    // none or the file cannot be read.
    bool Latest(const QString& symbol, HistoryQuote& quote);
    // The symbols with points, sorted.
    bool Symbols(QStringList& symbols);
    // Each security's currency as last stored (as the source gives it:
    // "GBp", "USD"). A missing file or one without currencies reads as none.
    bool ReadCurrencies(QHash<QString, QString>& currencies);

    const QString& Path() const { return path; }
    // Why the last operation failed, in German; "" after a success.
    const QString& ErrorText() const { return errorText; }
    // Where the last Store that found a damaged file moved it to.
    const QString& MovedAsideTo() const { return movedAsideTo; }

    // The first free name of path + ".defekt", ".defekt.2", ...
    static QString DamagedName(const QString& path);

private:
    enum class Attempt { Done, Busy, Damaged, Newer, Error };
    struct Writer;
    struct FillRequest {
        const QString& symbol;
        const QList<HistoryPoint>& closes;
    };
    // quotes: nullptr for upkeep alone; steps: 0 none, 1 one, -1 all that are due.
    Result Write(const QList<HistoryQuote>* quotes, qint64 now, int steps, bool& more);
    Attempt StoreOnce(const QList<HistoryQuote>* quotes, qint64 now, int steps, bool& more);
    Attempt OpenWriter(Writer& w);
    Attempt FailWith(int sqliteCode); // sets errorText
    Attempt StoreIn(Writer& w, const QList<HistoryQuote>& quotes, qint64 now, const FillRequest* fill);
    int JudgeClock(Writer& w, sqlite3* db, const QList<HistoryQuote>& quotes, qint64 now);
    int FillIn(Writer& w, sqlite3* db, const FillRequest& fill, qint64 now);
    Attempt MaintainIn(Writer& w, qint64 now, int steps, bool& more);
    bool MoveAside();

    QString path;
    QString errorText;
    QString movedAsideTo;
    int mergeRows = MergeRows;
    int stepRows = HistoryUpkeep::StepRows;
    qint64 mostBatchRows = 0;
    const FillRequest* fillRequest = nullptr;
    int filled = 0;
    bool truncated = false;
    QString clockNote;
    std::unique_ptr<Writer> writer;
};
