#include "history/HistoryUpkeep.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <limits>
#include <sqlite3.h>

namespace {

constexpr qint64 SecondsPerDay = 86400;
constexpr qint64 MinutesPerDay = 1440;

// Rounds down where C++ division rounds toward zero, so times before 1970 fall into the right day
// or minute: for -1 and 60 the quotient is 0, the remainder -1 and the signs differ, which gives
// -1.
qint64 FloorDiv(qint64 a, qint64 b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// One prepared statement, finalized when it goes.
class Statement {
public:
    // A failed prepare doesn't throw: the code stays in rc and the handle is null, so callers
    // check Prepared before they bind or step. Finalizing a null handle does nothing.
    Statement(sqlite3* db, const char* sql) { rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr); }
    ~Statement() { sqlite3_finalize(statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    int Prepared() const { return rc; }
    sqlite3_stmt* operator*() const { return statement; }

    // SQLITE_ROW, SQLITE_DONE or the code of the failure.
    int Step() { return sqlite3_step(statement); }

private:
    sqlite3_stmt* statement = nullptr;
    int rc;
};

int BindInt(sqlite3_stmt* s, int column, qint64 value) {
    return sqlite3_bind_int64(s, column, value);
}

int Exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// The one integer of a query, 0 for NULL; SQLITE_OK or the failure.
int Integer(sqlite3* db, const char* sql, qint64& value) {
    Statement s(db, sql);
    if (s.Prepared() != SQLITE_OK)
        return s.Prepared();
    const int rc = s.Step();
    // The min and max queries give a row even for an empty table, so only a thinning table without
    // its row ends here. PriceHistory takes that code for damage and moves the file aside.
    if (rc != SQLITE_ROW)
        return rc == SQLITE_DONE ? SQLITE_CORRUPT : rc;
    value = sqlite3_column_int64(*s, 0);
    return SQLITE_OK;
}

// Commits, or undoes the transaction after rc went wrong.
int Finish(sqlite3* db, int rc) {
    // SQLITE_DONE counts as success because Thin passes on the result of its last statement; the
    // COMMIT then turns it into SQLITE_OK.
    if (rc == SQLITE_OK || rc == SQLITE_DONE)
        rc = Exec(db, "COMMIT");
    // A failed COMMIT can leave the transaction open, while some errors make SQLite roll back by
    // itself; autocommit tells the two apart. The first error is returned, not that of the
    // ROLLBACK.
    if (rc != SQLITE_OK && !sqlite3_get_autocommit(db))
        Exec(db, "ROLLBACK");
    return rc;
}

} // namespace

void HistoryUpkeep::Reset() {
    batch = false;
    merged = false;
    loaded.clear();
    heads.clear();
    thinning = false;
    thinnedThrough.reset();
}

// SQLite keeps the pointer to this object, so it must stay at its address as long as db commits.
void HistoryUpkeep::Watch(sqlite3* db) {
    // Replaces SQLite's own checkpoint at the commit that fills the journal.
    sqlite3_wal_hook(db, &HistoryUpkeep::Committed, this);
}

// SQLite calls this after a commit, still inside the committing call, so it only notes the count.
// Another result than SQLITE_OK would be reported as an error of a commit that has already
// happened.
int HistoryUpkeep::Committed(void* self, sqlite3*, const char*, int pages) {
    auto* upkeep = static_cast<HistoryUpkeep*>(self);
    upkeep->journalPages = pages;
    upkeep->checkpointTried = false;
    return SQLITE_OK;
}

int HistoryUpkeep::Checkpoint(sqlite3* db) {
    int left = 0, copied = 0;
    // Passive: a reader that still looks at older pages keeps them in the
    // journal, and the next checkpoint copies them.
    const int rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &left, &copied);
    // With 150 pages in the journal and 120 of them copied, 30 remain, which is below
    // CheckpointPages. After a failure the old count stays.
    if (rc == SQLITE_OK)
        journalPages = left > copied ? left - copied : 0;
    return rc;
}

int HistoryUpkeep::Step(sqlite3* db, qint64 now, bool& more) {
    more = false;
    int rc = SQLITE_OK;
    if (journalPages >= CheckpointPages && !checkpointTried) {
        // What a reader still holds stays until a later commit brings another try.
        checkpointTried = true;
        rc = Checkpoint(db);
        more = rc == SQLITE_OK;
        return rc;
    }
    if (!batch && !thinning)
        return Decide(db, now, more);
    if (batch) {
        if (!loadedAll)
            rc = Load(db);
        else if (!merged)
            rc = Merge(db);
        else
            rc = Drop(db);
    } else {
        rc = Thin(db);
    }
    // After the last step of a batch or of thinning, one more decides anew.
    more = rc == SQLITE_OK;
    return rc;
}

int HistoryUpkeep::Decide(sqlite3* db, qint64 now, bool& more) {
    qint64 through = 0, first = 0, last = 0, appended = 0;
    int rc = Integer(db, "SELECT through_day FROM thinning", through);
    // Runs are numbered as they come: the oldest and the newest are the ends of the key.
    if (rc == SQLITE_OK)
        rc = Integer(db, "SELECT coalesce(min(run), 0) FROM recent", first);
    if (rc == SQLITE_OK)
        rc = Integer(db, "SELECT coalesce(max(run), 0) FROM recent", last);
    if (rc == SQLITE_OK && last > 0)
        rc = Integer(db, "SELECT count(*) FROM recent", appended);
    if (rc != SQLITE_OK)
        return rc;
    const qint64 runs = last > 0 ? last - first + 1 : 0;
    const qint64 cutoffDay = FloorDiv(now, SecondsPerDay) - MinuteDays;
    const bool thinDue = thinningAllowed && through < cutoffDay;
    if (appended > 0 && (appended >= mergeRows || runs >= MergeRuns || thinDue)) {
        // Thinning waits for every point appended so far to be in points.
        batch = true;
        merged = false;
        loadedAll = false;
        loadedThrough.reset();
        batchEnd = last;
        if (mostBatchRows > 0 && appended > mostBatchRows) {
            // The runs of about that many rows (runs are about the same size).
            const qint64 perRun = std::max<qint64>(1, appended / runs);
            batchEnd = std::min(last, first + std::max<qint64>(1, mostBatchRows / perRun) - 1);
        }
        loaded.clear();
        heads.clear();
    }
    // A batch cut short leaves the rest appended: thinning waits for the next one.
    if (thinDue && (!batch || batchEnd == last)) {
        thinning = true;
        thinFromDay = through;
        thinToDay = cutoffDay;
        const qint64 oldest =
            QDateTime::fromSecsSinceEpoch(now, Qt::UTC).addYears(-KeptYears).toSecsSinceEpoch();
        oldestMinute = FloorDiv(oldest, 60);
        thinnedThrough.reset();
    }
    more = batch || thinning;
    return SQLITE_OK;
}

int HistoryUpkeep::Load(sqlite3* db) {
    Statement s(
        db, loadedThrough
                ? "SELECT run, id, minute, second, price FROM recent WHERE (run, id, minute) > (?2, ?3, ?4) "
                  "AND run <= ?1 ORDER BY run, id, minute LIMIT ?5"
                : "SELECT run, id, minute, second, price FROM recent WHERE run <= ?1 "
                  "ORDER BY run, id, minute LIMIT ?5");
    if (s.Prepared() != SQLITE_OK)
        return s.Prepared();
    BindInt(*s, 1, batchEnd);
    if (loadedThrough) {
        BindInt(*s, 2, loadedThrough->run);
        BindInt(*s, 3, loadedThrough->id);
        BindInt(*s, 4, loadedThrough->minute);
    }
    // Reading is cheaper than merging: a few steps' worth at once.
    const int limit = stepRows * 4;
    sqlite3_bind_int(*s, 5, limit);
    QList<Row> rows;
    rows.reserve(limit);
    Key key{};
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) {
        key = {sqlite3_column_int64(*s, 0), sqlite3_column_int64(*s, 1), sqlite3_column_int64(*s, 2)};
        rows.append({key.id, key.minute * 60 + sqlite3_column_int64(*s, 3), sqlite3_column_double(*s, 4)});
    }
    if (rc != SQLITE_DONE)
        return rc;
    loadedAll = rows.size() < limit;
    if (!rows.isEmpty())
        loadedThrough = key;
    // In points' order: security, then time (the minute follows it).
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row& a, const Row& b) { return a.id != b.id ? a.id < b.id : a.time < b.time; });
    if (!rows.isEmpty()) {
        loaded.append(std::move(rows));
        heads.append(0);
    }
    return SQLITE_OK;
}

bool HistoryUpkeep::NextRow(Row& row) {
    qsizetype best = -1;
    for (qsizetype i = 0; i < loaded.size(); ++i) {
        if (heads[i] >= loaded[i].size())
            continue;
        // Among equal keys the one read earlier goes first: the later fetch is merged last.
        const Row& a = loaded[i][heads[i]];
        if (best < 0)
            best = i;
        else if (const Row& b = loaded[best][heads[best]]; a.id != b.id ? a.id < b.id : a.time < b.time)
            best = i;
    }
    if (best < 0)
        return false;
    row = loaded[best][heads[best]++];
    return true;
}

int HistoryUpkeep::Merge(sqlite3* db) {
    Statement insert(db,
                     "INSERT INTO points(id, minute, second, price) VALUES(?, ?, ?, ?) "
                     "ON CONFLICT(id, minute) DO UPDATE SET second = excluded.second, price = excluded.price "
                     "WHERE excluded.second >= points.second");
    if (insert.Prepared() != SQLITE_OK)
        return insert.Prepared();
    int rc = Exec(db, "BEGIN IMMEDIATE");
    if (rc != SQLITE_OK)
        return rc;
    const QList<qsizetype> before = heads;
    Row row{};
    int rows = 0;
    while (rc == SQLITE_OK && rows < stepRows && NextRow(row)) {
        ++rows;
        const qint64 minute = FloorDiv(row.time, 60);
        rc = BindInt(*insert, 1, row.id);
        if (rc == SQLITE_OK)
            rc = BindInt(*insert, 2, minute);
        if (rc == SQLITE_OK)
            rc = BindInt(*insert, 3, row.time - minute * 60);
        if (rc == SQLITE_OK)
            rc = sqlite3_bind_double(*insert, 4, row.price);
        if (rc == SQLITE_OK) {
            rc = insert.Step();
            rc = rc == SQLITE_DONE ? sqlite3_reset(*insert) : rc;
        }
    }
    rc = Finish(db, rc);
    if (rc != SQLITE_OK) {
        heads = before; // those rows go again at the next try
        return rc;
    }
    bool left = false;
    for (qsizetype i = 0; i < loaded.size() && !left; ++i)
        left = heads[i] < loaded[i].size();
    if (!left) {
        // Every row of the batch is in points: their copies in recent can go.
        merged = true;
        loaded.clear();
        heads.clear();
    }
    return SQLITE_OK;
}

int HistoryUpkeep::Drop(sqlite3* db) {
    // Deleting the oldest rows is cheap: more of them at once, from the
    // start of the table up to the key of the last of them.
    std::optional<Key> upTo;
    {
        Statement next(db, "SELECT run, id, minute FROM recent WHERE run <= ? ORDER BY run, id, minute "
                           "LIMIT 1 OFFSET ?");
        if (next.Prepared() != SQLITE_OK)
            return next.Prepared();
        BindInt(*next, 1, batchEnd);
        BindInt(*next, 2, qint64(stepRows) * 8);
        const int rc = next.Step();
        if (rc == SQLITE_ROW)
            upTo = Key{sqlite3_column_int64(*next, 0), sqlite3_column_int64(*next, 1),
                       sqlite3_column_int64(*next, 2)};
        else if (rc != SQLITE_DONE)
            return rc;
    }
    Statement remove(db, upTo ? "DELETE FROM recent WHERE (run, id, minute) < (?1, ?2, ?3)"
                              : "DELETE FROM recent WHERE run <= ?1");
    if (remove.Prepared() != SQLITE_OK)
        return remove.Prepared();
    if (upTo) {
        BindInt(*remove, 1, upTo->run);
        BindInt(*remove, 2, upTo->id);
        BindInt(*remove, 3, upTo->minute);
    } else {
        BindInt(*remove, 1, batchEnd);
    }
    const int rc = remove.Step();
    if (rc != SQLITE_DONE)
        return rc;
    if (!upTo)
        batch = false;
    return SQLITE_OK;
}

int HistoryUpkeep::Thin(sqlite3* db) {
    // The securities of the next stepRows points: up to the one found there, all of its points.
    const qint64 after = thinnedThrough.value_or(std::numeric_limits<qint64>::min());
    qint64 upTo = 0;
    bool toTheEnd = true;
    {
        Statement next(db, "SELECT id FROM points WHERE id > ? ORDER BY id LIMIT 1 OFFSET ?");
        if (next.Prepared() != SQLITE_OK)
            return next.Prepared();
        BindInt(*next, 1, after);
        sqlite3_bind_int(*next, 2, stepRows);
        const int rc = next.Step();
        if (rc == SQLITE_ROW) {
            upTo = sqlite3_column_int64(*next, 0);
            toTheEnd = false;
        } else if (rc != SQLITE_DONE) {
            return rc;
        }
    }
    if (toTheEnd)
        upTo = std::numeric_limits<qint64>::max();
    // Of each day that has left the per-minute range only its last point stays.
    Statement days(db, "DELETE FROM points WHERE id > ?1 AND id <= ?2 AND minute >= ?3 AND minute < ?4 AND "
                       "minute < (SELECT max(p.minute) FROM points AS p WHERE p.id = points.id "
                       "AND p.minute >= points.minute / 1440 * 1440 "
                       "AND p.minute < points.minute / 1440 * 1440 + 1440)");
    Statement old(db, "DELETE FROM points WHERE id > ?1 AND id <= ?2 AND minute < ?3");
    if (days.Prepared() != SQLITE_OK)
        return days.Prepared();
    if (old.Prepared() != SQLITE_OK)
        return old.Prepared();
    BindInt(*days, 1, after);
    BindInt(*days, 2, upTo);
    BindInt(*days, 3, thinFromDay * MinutesPerDay);
    BindInt(*days, 4, thinToDay * MinutesPerDay);
    BindInt(*old, 1, after);
    BindInt(*old, 2, upTo);
    BindInt(*old, 3, oldestMinute);

    int rc = Exec(db, "BEGIN IMMEDIATE");
    if (rc != SQLITE_OK)
        return rc;
    rc = days.Step();
    if (rc == SQLITE_DONE)
        rc = old.Step();
    if (rc == SQLITE_DONE && toTheEnd) {
        Statement done(db, "UPDATE thinning SET through_day = ?");
        rc = done.Prepared();
        if (rc == SQLITE_OK) {
            BindInt(*done, 1, thinToDay);
            rc = done.Step();
        }
    }
    rc = Finish(db, rc);
    if (rc != SQLITE_OK)
        return rc;
    if (toTheEnd)
        thinning = false;
    else
        thinnedThrough = upTo;
    return SQLITE_OK;
}
