#pragma once
#include <QList>
#include <QString>
#include <optional>

struct sqlite3;

// The upkeep of the price history's file, in small steps of one short
// transaction each, so that the writer can fit them between the runs:
//
// - Moving the appended points (table "recent") into "points": once
//   MergeRows have gathered, or MergeRuns runs (or thinning is due), the
//   batch of the runs so far is read in ranges of recent's key (run,
//   security, minute), merged in the order of points' key (security, minute)
//   a few thousand rows per transaction, and then deleted from recent from
//   its start.
//   Until they are deleted a point may be in both tables; the readers take
//   such a point once (by its minute), and merging one again changes
//   nothing, so progress kept only in memory is enough.
// - Thinning, once per UTC day that leaves the per-minute range: after the
//   batch that holds every point appended so far, the securities are thinned
//   a range of keys at a time; the day thinned through is written at the end.
// - Copying the write-ahead journal back into the file (a checkpoint), which
//   SQLite would otherwise do at the commit that fills it, so in the middle
//   of a run: here as a step of its own whenever CheckpointPages have
//   gathered, before any other step.
//
// Works on the writer's SQLite handle (the file at the current schema),
// on one thread. Reset forgets the progress (a new connection, another file).
class HistoryUpkeep {
public:
    static constexpr int MergeRows = 100000;      // appended points that start a batch
    static constexpr int MergeRuns = 1000;        // so do this many runs (a reader steps through them)
    static constexpr int StepRows = 1000;         // rows merged per step's transaction
    static constexpr int CheckpointPages = 100;   // journal pages that make the next step a checkpoint
    static constexpr int MaxJournalPages = 20000; // a run checkpoints first beyond this (no upkeep for long)
    static constexpr int MinuteDays = 7;          // whole UTC days before today kept per minute
    static constexpr int KeptYears = 10;          // older points are removed

    void SetMergeRows(int rows) { mergeRows = rows; }
    void SetStepRows(int rows) { stepRows = rows; }
    // Whether this session's clock may start thinning (see HistoryClock);
    // appended points are moved over either way.
    void AllowThinning(bool allowed) { thinningAllowed = allowed; }
    // At most this many appended points in one batch (0: all of them), so
    // that a batch fits into the short upkeep of a one-shot run.
    void SetMostBatchRows(qint64 rows) { mostBatchRows = rows; }

    // Does the next step with now (seconds since 1970 UTC) as the time that
    // thinning counts from. SQLITE_OK and more telling whether another step
    // is due, or the SQLite code of the failure (the step's transaction
    // undone, its progress kept for a later try).
    int Step(sqlite3* db, qint64 now, bool& more);
    void Reset();
    // Takes over the journal's checkpoints of the connection db (once, after it opened).
    void Watch(sqlite3* db);
    // Whether the journal has grown so long that a run should copy it back first.
    bool JournalTooLong() const { return journalPages >= MaxJournalPages; }
    int Checkpoint(sqlite3* db);

private:
    int Decide(sqlite3* db, qint64 now, bool& more);
    int Load(sqlite3* db);
    int Merge(sqlite3* db);
    int Drop(sqlite3* db);
    int Thin(sqlite3* db);
    // One appended point.
    struct Row {
        qint64 id;
        qint64 time;
        double price;
    };
    bool NextRow(Row& row);

    static int Committed(void* self, sqlite3* db, const char* name, int pages);

    int mergeRows = MergeRows;
    int stepRows = StepRows;
    bool thinningAllowed = true;
    qint64 mostBatchRows = 0;
    int journalPages = 0;         // in the write-ahead journal after the last commit
    bool checkpointTried = false; // since that commit

    // The batch of appended points on its way: the runs up to batchEnd.
    struct Key {
        qint64 run, id, minute;
    };
    bool batch = false;
    qint64 batchEnd = 0;
    bool loadedAll = false;
    std::optional<Key> loadedThrough; // the key of the last row read so far
    QList<QList<Row>> loaded;         // each read range sorted by points' key
    QList<qsizetype> heads;           // the next row of each range
    bool merged = false;

    // Thinning after the batch: the days from thinFromDay to before thinToDay
    // keep their last point per security, points before oldestMinute go.
    bool thinning = false;
    qint64 thinFromDay = 0;
    qint64 thinToDay = 0;
    qint64 oldestMinute = 0;
    std::optional<qint64> thinnedThrough; // securities up to this id are thinned (none yet)
};
