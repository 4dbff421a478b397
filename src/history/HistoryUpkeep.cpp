#include "history/HistoryUpkeep.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <sqlite3.h>

namespace {

constexpr qint64 SecondsPerDay = 86400;
constexpr qint64 MinutesPerDay = 1440;

qint64 FloorDiv(qint64 a, qint64 b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// One prepared statement, finalized when it goes.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) { rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr); }
    ~Statement() { sqlite3_finalize(statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    int Prepared() const { return rc; }
    sqlite3_stmt* operator*() const { return statement; }

    int BindText(int column, const QString& text) {
        return sqlite3_bind_text16(statement, column, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
    }
    int BindNumber(int column, double value) {
        return std::isfinite(value) ? sqlite3_bind_double(statement, column, value)
                                    : sqlite3_bind_null(statement, column);
    }
    // SQLITE_ROW, SQLITE_DONE or the code of the failure.
    int Step() { return sqlite3_step(statement); }

private:
    sqlite3_stmt* statement = nullptr;
    int rc;
};

double NumberAt(sqlite3_stmt* s, int column) {
    return sqlite3_column_type(s, column) == SQLITE_NULL ? HistoryQuote::NoNumber
                                                         : sqlite3_column_double(s, column);
}

QString TextAt(sqlite3_stmt* s, int column) {
    const auto* text = static_cast<const QChar*>(sqlite3_column_text16(s, column));
    return QString(text, sqlite3_column_bytes16(s, column) / 2);
}

// The order of points' key: security, then time (the minute follows it).
bool KeyLess(const HistoryQuote& a, const HistoryQuote& b) {
    if (const int c = QString::compare(a.symbol, b.symbol, Qt::CaseSensitive); c != 0)
        return c < 0;
    return a.time < b.time;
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
    if (rc != SQLITE_ROW)
        return rc == SQLITE_DONE ? SQLITE_CORRUPT : rc;
    value = sqlite3_column_int64(*s, 0);
    return SQLITE_OK;
}

// Commits, or undoes the transaction after rc went wrong.
int Finish(sqlite3* db, int rc) {
    if (rc == SQLITE_OK || rc == SQLITE_DONE)
        rc = Exec(db, "COMMIT");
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
    thinnedThrough.clear();
}

void HistoryUpkeep::Watch(sqlite3* db) {
    // Replaces SQLite's own checkpoint at the commit that fills the journal.
    sqlite3_wal_hook(db, &HistoryUpkeep::Committed, this);
}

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
        if (loadedThrough < batchEnd)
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
    qint64 through = 0, first = 0, last = 0;
    int rc = Integer(db, "SELECT through_day FROM thinning", through);
    // Only ranges of the oldest rowids are ever deleted: they stay contiguous.
    if (rc == SQLITE_OK)
        rc = Integer(db, "SELECT coalesce(min(rowid), 0) FROM recent", first);
    if (rc == SQLITE_OK)
        rc = Integer(db, "SELECT coalesce(max(rowid), 0) FROM recent", last);
    if (rc != SQLITE_OK)
        return rc;
    const qint64 appended = last > 0 ? last - first + 1 : 0;
    const qint64 cutoffDay = FloorDiv(now, SecondsPerDay) - MinuteDays;
    const bool thinDue = thinningAllowed && through < cutoffDay;
    if (appended > 0 && (appended >= mergeRows || thinDue)) {
        // Thinning waits for every point appended so far to be in points.
        batch = true;
        merged = false;
        batchEnd = mostBatchRows > 0 ? std::min(last, first + mostBatchRows - 1) : last;
        loadedThrough = droppedThrough = first - 1;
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
        thinnedThrough.clear();
    }
    more = batch || thinning;
    return SQLITE_OK;
}

int HistoryUpkeep::Load(sqlite3* db) {
    Statement s(db, "SELECT rowid, symbol, time, price, change, high, low, previous_close FROM recent "
                    "WHERE rowid > ? AND rowid <= ? ORDER BY rowid LIMIT ?");
    if (s.Prepared() != SQLITE_OK)
        return s.Prepared();
    sqlite3_bind_int64(*s, 1, loadedThrough);
    sqlite3_bind_int64(*s, 2, batchEnd);
    // Reading is cheaper than merging: a few steps' worth at once.
    const int limit = stepRows * 4;
    sqlite3_bind_int(*s, 3, limit);
    QList<HistoryQuote> rows;
    rows.reserve(limit);
    qint64 rowid = loadedThrough;
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) {
        rowid = sqlite3_column_int64(*s, 0);
        HistoryQuote q;
        q.symbol = TextAt(*s, 1);
        q.time = sqlite3_column_int64(*s, 2);
        q.price = sqlite3_column_double(*s, 3);
        q.change = NumberAt(*s, 4);
        q.high = NumberAt(*s, 5);
        q.low = NumberAt(*s, 6);
        q.previousClose = NumberAt(*s, 7);
        rows.append(std::move(q));
    }
    if (rc != SQLITE_DONE)
        return rc;
    loadedThrough = rows.size() < limit ? batchEnd : rowid;
    std::stable_sort(rows.begin(), rows.end(), KeyLess);
    if (!rows.isEmpty()) {
        loaded.append(std::move(rows));
        heads.append(0);
    }
    return SQLITE_OK;
}

bool HistoryUpkeep::NextRow(HistoryQuote& row) {
    qsizetype best = -1;
    for (qsizetype i = 0; i < loaded.size(); ++i) {
        if (heads[i] >= loaded[i].size())
            continue;
        // Among equal keys the one read earlier goes first: the later fetch is merged last.
        if (best < 0 || KeyLess(loaded[i][heads[i]], loaded[best][heads[best]]))
            best = i;
    }
    if (best < 0)
        return false;
    row = loaded[best][heads[best]++];
    return true;
}

int HistoryUpkeep::Merge(sqlite3* db) {
    Statement insert(db, "INSERT INTO points(symbol, minute, time, price, change, high, low, previous_close) "
                         "VALUES(?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(symbol, minute) DO UPDATE SET "
                         "time = excluded.time, price = excluded.price, change = excluded.change, "
                         "high = excluded.high, low = excluded.low, previous_close = excluded.previous_close "
                         "WHERE excluded.time >= points.time");
    if (insert.Prepared() != SQLITE_OK)
        return insert.Prepared();
    int rc = Exec(db, "BEGIN IMMEDIATE");
    if (rc != SQLITE_OK)
        return rc;
    const QList<qsizetype> before = heads;
    HistoryQuote row;
    int rows = 0;
    while (rc == SQLITE_OK && rows < stepRows && NextRow(row)) {
        ++rows;
        rc = insert.BindText(1, row.symbol);
        if (rc == SQLITE_OK)
            rc = sqlite3_bind_int64(*insert, 2, row.time / 60);
        if (rc == SQLITE_OK)
            rc = sqlite3_bind_int64(*insert, 3, row.time);
        if (rc == SQLITE_OK)
            rc = sqlite3_bind_double(*insert, 4, row.price);
        if (rc == SQLITE_OK)
            rc = insert.BindNumber(5, row.change);
        if (rc == SQLITE_OK)
            rc = insert.BindNumber(6, row.high);
        if (rc == SQLITE_OK)
            rc = insert.BindNumber(7, row.low);
        if (rc == SQLITE_OK)
            rc = insert.BindNumber(8, row.previousClose);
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
    Statement remove(db, "DELETE FROM recent WHERE rowid > ? AND rowid <= ?");
    if (remove.Prepared() != SQLITE_OK)
        return remove.Prepared();
    // Deleting the oldest rows is cheap: more of them at once.
    const qint64 through = std::min(batchEnd, droppedThrough + qint64(stepRows) * 8);
    sqlite3_bind_int64(*remove, 1, droppedThrough);
    sqlite3_bind_int64(*remove, 2, through);
    const int rc = remove.Step();
    if (rc != SQLITE_DONE)
        return rc;
    droppedThrough = through;
    if (droppedThrough >= batchEnd)
        batch = false;
    return SQLITE_OK;
}

int HistoryUpkeep::Thin(sqlite3* db) {
    // The securities of the next stepRows points: up to the one found there, all of its points.
    QString upTo;
    bool toTheEnd = true;
    {
        Statement next(db, "SELECT symbol FROM points WHERE symbol > ? ORDER BY symbol LIMIT 1 OFFSET ?");
        if (next.Prepared() != SQLITE_OK)
            return next.Prepared();
        next.BindText(1, thinnedThrough);
        sqlite3_bind_int(*next, 2, stepRows);
        const int rc = next.Step();
        if (rc == SQLITE_ROW) {
            upTo = TextAt(*next, 0);
            toTheEnd = false;
        } else if (rc != SQLITE_DONE) {
            return rc;
        }
    }
    // Of each day that has left the per-minute range only its last point stays.
    Statement days(
        db, toTheEnd ? "DELETE FROM points WHERE symbol > ?1 AND minute >= ?3 AND minute < ?4 AND minute < "
                       "(SELECT max(p.minute) FROM points AS p WHERE p.symbol = points.symbol "
                       "AND p.minute >= points.minute / 1440 * 1440 "
                       "AND p.minute < points.minute / 1440 * 1440 + 1440)"
                     : "DELETE FROM points WHERE symbol > ?1 AND symbol <= ?2 AND minute >= ?3 AND "
                       "minute < ?4 AND minute < "
                       "(SELECT max(p.minute) FROM points AS p WHERE p.symbol = points.symbol "
                       "AND p.minute >= points.minute / 1440 * 1440 "
                       "AND p.minute < points.minute / 1440 * 1440 + 1440)");
    Statement old(db, toTheEnd ? "DELETE FROM points WHERE symbol > ?1 AND minute < ?3"
                               : "DELETE FROM points WHERE symbol > ?1 AND symbol <= ?2 AND minute < ?3");
    if (days.Prepared() != SQLITE_OK)
        return days.Prepared();
    if (old.Prepared() != SQLITE_OK)
        return old.Prepared();
    days.BindText(1, thinnedThrough);
    if (!toTheEnd)
        days.BindText(2, upTo);
    sqlite3_bind_int64(*days, 3, thinFromDay * MinutesPerDay);
    sqlite3_bind_int64(*days, 4, thinToDay * MinutesPerDay);
    old.BindText(1, thinnedThrough);
    if (!toTheEnd)
        old.BindText(2, upTo);
    sqlite3_bind_int64(*old, 3, oldestMinute);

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
            sqlite3_bind_int64(*done, 1, thinToDay);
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
