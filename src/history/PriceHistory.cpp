#include "history/PriceHistory.h"

#include "history/HistoryClock.h"

#include <QDateTime>
#include <QFile>
#include <QMap>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QVariant>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// SQLite's primary result codes that decide what happens.
constexpr int SqliteError = 1;
constexpr int SqliteBusy = 5;
constexpr int SqliteLocked = 6;
constexpr int SqliteReadOnly = 8;
constexpr int SqliteIoError = 10;
constexpr int SqliteCorrupt = 11;
constexpr int SqliteFull = 13;
constexpr int SqliteCantOpen = 14;
constexpr int SqliteNotADatabase = 26;

constexpr qint64 SecondsPerDay = 86400;

int Code(const QSqlError& error) {
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok ? code & 0xff : -1;
}

bool IsBusy(int code) {
    return code == SqliteBusy || code == SqliteLocked;
}

bool IsDamage(int code) {
    return code == SqliteCorrupt || code == SqliteNotADatabase;
}

// SQLite's own messages are English: the user reads ours.
QString Reason(int code) {
    switch (code) {
    case SqliteBusy:
    case SqliteLocked:
        return QStringLiteral("die Datei ist gesperrt");
    case SqliteReadOnly:
        return QStringLiteral("die Datei ist schreibgeschützt");
    case SqliteIoError:
        return QStringLiteral("Ein-/Ausgabefehler");
    case SqliteCorrupt:
    case SqliteNotADatabase:
        return QStringLiteral("die Datei ist beschädigt");
    case SqliteFull:
        return QStringLiteral("der Datenträger ist voll");
    case SqliteCantOpen:
        return QStringLiteral("die Datei kann nicht geöffnet werden");
    case SqliteError:
        return QStringLiteral("die Datei hat nicht den Aufbau eines Verlaufs");
    case -1:
        return QStringLiteral("der SQLite-Treiber nennt keinen Grund");
    default:
        return QStringLiteral("SQLite-Fehler %1").arg(code);
    }
}

bool OnReadOnlyFileSystem(const QString& path) {
    struct statvfs fs {};
    return ::statvfs(QFile::encodeName(path).constData(), &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0;
}

qint64 FloorDiv(qint64 a, qint64 b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Qt SQL keeps its table of connections behind a read-write lock of its
// own. The writer thread and the readers (chart, list, terminal) open and
// close connections at the same time; taking them one after another here
// keeps that lock uncontended, and gives the thread sanitizer an order it
// can see (the lock's own hand-over happens inside the uninstrumented Qt
// library and reads as a race there).
std::mutex& ConnectionTableMutex() {
    static std::mutex mutex;
    return mutex;
}

// One connection to the file, for the life of one operation on one thread.
class Connection {
public:
    Connection(const QString& path, bool readOnly) {
        static std::atomic<int> serial{0};
        name = QStringLiteral("tickora-history-%1").arg(serial.fetch_add(1));
        std::lock_guard lock(ConnectionTableMutex());
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(PriceHistory::BusyTimeoutMs);
        if (readOnly)
            options += QStringLiteral(";QSQLITE_OPEN_READONLY");
        db.setConnectOptions(options);
    }
    // Opens the file as one that nobody changes: on a read-only file system
    // SQLite cannot make the shared memory of its journal, and no one can
    // write there anyway.
    bool OpenImmutable(const QString& path) {
        db.close();
        db.setDatabaseName(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) +
                           QStringLiteral("?immutable=1"));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
        return db.open();
    }
    ~Connection() {
        db.close();
        db = QSqlDatabase();
        std::lock_guard lock(ConnectionTableMutex());
        QSqlDatabase::removeDatabase(name);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    QSqlDatabase db;

private:
    QString name;
};

// The SQLite handle under a Qt connection (the driver links the same
// libsqlite3), or nullptr.
sqlite3* HandleOf(const QSqlDatabase& db) {
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

// The code of a failure; Qt gives none for some (a failed commit), SQLite's handle still has it.
int CodeOf(const QSqlError& error, const QSqlDatabase& db) {
    const int code = Code(error);
    if (code >= 0)
        return code;
    sqlite3* handle = HandleOf(db);
    return handle && sqlite3_errcode(handle) != SQLITE_OK ? sqlite3_errcode(handle) & 0xff : code;
}

// Binds a figure, NULL where it is no number.
int BindNumber(sqlite3_stmt* statement, int column, double value) {
    return std::isfinite(value) ? sqlite3_bind_double(statement, column, value)
                                : sqlite3_bind_null(statement, column);
}

// Binds a symbol: as UTF-8 text when it is ASCII (the file's own encoding,
// so SQLite need not convert it row by row), else as UTF-16. The bytes stay
// in buffer until the next call with it.
int BindSymbol(sqlite3_stmt* statement, int column, const QString& symbol, QByteArray& buffer) {
    buffer.resize(symbol.size());
    char* out = buffer.data();
    for (const QChar c : symbol) {
        if (c.unicode() >= 0x80)
            return sqlite3_bind_text16(statement, column, symbol.utf16(), int(symbol.size() * 2),
                                       SQLITE_STATIC);
        *out++ = char(c.unicode());
    }
    return sqlite3_bind_text(statement, column, buffer.constData(), int(buffer.size()), SQLITE_STATIC);
}

constexpr int ColumnsPerRow = 5;
// Rows per INSERT: one statement's step for many rows costs less than a step each.
constexpr int RowsPerInsert = 64;

// What the writer knows of a security in the file: its id, and the previous
// close its row keeps with the time of the fetch that brought it.
struct Security {
    qint64 id = 0;
    std::optional<qint64> time;
    double previousClose = HistoryQuote::NoNumber;
};
// The securities of the file by symbol (an index into rows, which stay where they are).
struct KnownSecurities {
    QHash<QString, qsizetype> index;
    QList<Security> rows;
    // The last run's securities in its order: a list fetches them in the same order run after run.
    QList<std::pair<QString, qsizetype>> lastRun;
};

// One row of a run for recent: the security (an index into the known ones) and the quote.
struct RunRow {
    qsizetype security;
    qint64 id;
    const HistoryQuote* quote;
};

// Binds a quote as the row-th row of an INSERT into recent of the run run.
int BindRow(sqlite3_stmt* insert, int row, qint64 run, const RunRow& r) {
    const int c = row * ColumnsPerRow;
    const HistoryQuote& quote = *r.quote;
    const qint64 minute = quote.time / 60;
    int rc = sqlite3_bind_int64(insert, c + 1, run);
    if (rc == SQLITE_OK)
        rc = sqlite3_bind_int64(insert, c + 2, r.id);
    if (rc == SQLITE_OK)
        rc = sqlite3_bind_int64(insert, c + 3, minute);
    if (rc == SQLITE_OK)
        rc = sqlite3_bind_int64(insert, c + 4, quote.time - minute * 60);
    if (rc == SQLITE_OK)
        rc = sqlite3_bind_double(insert, c + 5, quote.price);
    return rc;
}

// An INSERT of rows rows into recent, or nullptr (rc tells why).
sqlite3_stmt* PrepareInsert(sqlite3* db, int rows, int& rc) {
    QByteArray sql("INSERT INTO recent(run, id, minute, second, price) VALUES");
    for (int r = 0; r < rows; ++r)
        sql += r == 0 ? "(?, ?, ?, ?, ?)" : ", (?, ?, ?, ?, ?)";
    sqlite3_stmt* insert = nullptr;
    rc = sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &insert, nullptr);
    return insert;
}

bool Storable(const HistoryQuote& quote) {
    return quote.price > 0 && std::isfinite(quote.price) && !quote.symbol.isEmpty() && quote.time >= 0;
}

double NumberAt(sqlite3_stmt* s, int column) {
    return sqlite3_column_type(s, column) == SQLITE_NULL ? HistoryQuote::NoNumber
                                                         : sqlite3_column_double(s, column);
}

// The securities as the file holds them (known: filled on first use), a
// new one for a security the file has not seen: at is its index there.
// SQLITE_OK or the failure.
int Find(sqlite3* db, const QString& symbol, std::optional<KnownSecurities>& known, qsizetype& at) {
    if (!known) {
        known.emplace();
        sqlite3_stmt* s = nullptr;
        int rc = sqlite3_prepare_v2(db, "SELECT id, symbol, time, previous_close FROM securities", -1, &s,
                                    nullptr);
        while (rc == SQLITE_OK && (rc = sqlite3_step(s)) == SQLITE_ROW) {
            Security k;
            k.id = sqlite3_column_int64(s, 0);
            if (sqlite3_column_type(s, 2) != SQLITE_NULL)
                k.time = sqlite3_column_int64(s, 2);
            k.previousClose = NumberAt(s, 3);
            known->index.insert(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)),
                                                  sqlite3_column_bytes(s, 1)),
                                known->rows.size());
            known->rows.append(k);
            rc = SQLITE_OK;
        }
        sqlite3_finalize(s);
        if (rc != SQLITE_DONE) {
            known.reset();
            return rc;
        }
    }
    if (const auto it = known->index.constFind(symbol); it != known->index.cend()) {
        at = *it;
        return SQLITE_OK;
    }
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db, "INSERT INTO securities(symbol) VALUES(?)", -1, &s, nullptr);
    const QByteArray bytes = symbol.toUtf8();
    if (rc == SQLITE_OK)
        rc = sqlite3_bind_text(s, 1, bytes.constData(), int(bytes.size()), SQLITE_STATIC);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(s) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db);
    sqlite3_finalize(s);
    if (rc != SQLITE_OK)
        return rc;
    at = known->rows.size();
    known->index.insert(symbol, at);
    Security k;
    k.id = sqlite3_last_insert_rowid(db);
    known->rows.append(k);
    return SQLITE_OK;
}

// Writes the previous close of a security's newest fetch (time) into its row
// where it differs from the one the row holds: it changes once a day, the
// price every run. A fetch older than the row's (a clock set back) leaves it.
// update: the statement, prepared on first use. SQLITE_OK or the failure.
int StorePreviousClose(sqlite3* db, Security& k, qint64 time, double previousClose, sqlite3_stmt*& update) {
    const bool same =
        k.previousClose == previousClose || (std::isnan(k.previousClose) && std::isnan(previousClose));
    if (k.time && (time < *k.time || same))
        return SQLITE_OK;
    int rc =
        update ? SQLITE_OK
               : sqlite3_prepare_v2(db, "UPDATE securities SET time = ?2, previous_close = ?3 WHERE id = ?1",
                                    -1, &update, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_bind_int64(update, 1, k.id);
    if (rc == SQLITE_OK)
        rc = sqlite3_bind_int64(update, 2, time);
    if (rc == SQLITE_OK)
        rc = BindNumber(update, 3, previousClose);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(update) == SQLITE_DONE ? sqlite3_reset(update) : sqlite3_errcode(db);
    if (rc == SQLITE_OK) {
        k.time = time;
        k.previousClose = previousClose;
    }
    return rc;
}

// The number the next run's rows in recent get: one more than the newest
// (its first key column, so one step to the end of the table).
int NextRun(sqlite3* db, qint64& run) {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT coalesce(max(run), 0) + 1 FROM recent", -1, &s, nullptr);
    if (rc == SQLITE_OK && (rc = sqlite3_step(s)) == SQLITE_ROW) {
        run = sqlite3_column_int64(s, 0);
        rc = SQLITE_OK;
    }
    sqlite3_finalize(s);
    return rc;
}

// Appends the quotes with a price to recent through SQLite's own calls: Qt
// SQL's binding costs more than the insert itself for thousands of rows.
// The run's rows go in as one run, in the order of their key (security,
// minute), so that they are added at the end of the table, and a security's
// rows of a run are found by the key. Of two quotes of a security in the same
// minute of a run the later stands (at the same time: the later in the list).
// SQLITE_OK, or the code of the failure.
int AppendQuotes(sqlite3* db, const QList<HistoryQuote>& quotes, std::optional<KnownSecurities>& known) {
    QList<RunRow> rows;
    rows.reserve(quotes.size());
    int rc = SQLITE_OK;
    bool sameOrder = known.has_value();
    for (const HistoryQuote& quote : quotes) {
        if (!Storable(quote))
            continue;
        qsizetype at = 0;
        const qsizetype p = rows.size();
        if (sameOrder && p < known->lastRun.size() && known->lastRun[p].first == quote.symbol) {
            at = known->lastRun[p].second;
        } else {
            sameOrder = false;
            if ((rc = Find(db, quote.symbol, known, at)) != SQLITE_OK)
                return rc;
        }
        rows.append({at, known->rows[at].id, &quote});
    }
    if (rows.isEmpty())
        return SQLITE_OK;
    if (!sameOrder || rows.size() != known->lastRun.size()) {
        known->lastRun.resize(rows.size());
        for (qsizetype p = 0; p < rows.size(); ++p)
            known->lastRun[p] = {rows[p].quote->symbol, rows[p].security};
    }
    const auto keyLess = [](const RunRow& a, const RunRow& b) {
        if (a.id != b.id)
            return a.id < b.id;
        return a.quote->time < b.quote->time;
    };
    if (!std::is_sorted(rows.begin(), rows.end(), keyLess))
        std::stable_sort(rows.begin(), rows.end(), keyLess);
    // The last of each minute stands for it.
    qsizetype kept = 0;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const bool sameMinute = i + 1 < rows.size() && rows[i + 1].id == rows[i].id &&
                                rows[i + 1].quote->time / 60 == rows[i].quote->time / 60;
        if (!sameMinute)
            rows[kept++] = rows[i];
    }
    rows.resize(kept);
    qint64 run = 0;
    if ((rc = NextRun(db, run)) != SQLITE_OK)
        return rc;
    sqlite3_stmt* many = rows.size() >= RowsPerInsert ? PrepareInsert(db, RowsPerInsert, rc) : nullptr;
    sqlite3_stmt* one = rc == SQLITE_OK ? PrepareInsert(db, 1, rc) : nullptr;
    for (qsizetype next = 0; rc == SQLITE_OK && next < rows.size();) {
        const bool whole = rows.size() - next >= RowsPerInsert;
        sqlite3_stmt* insert = whole ? many : one;
        const int count = whole ? RowsPerInsert : 1;
        for (int r = 0; rc == SQLITE_OK && r < count; ++r)
            rc = BindRow(insert, r, run, rows[next + r]);
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(insert);
            rc = rc == SQLITE_DONE ? sqlite3_reset(insert) : sqlite3_errcode(db);
        }
        next += count;
    }
    sqlite3_finalize(many);
    sqlite3_finalize(one);
    // Each security's previous close as its newest fetch of the run (its last row) gives it.
    sqlite3_stmt* update = nullptr;
    for (qsizetype i = 0; rc == SQLITE_OK && i < rows.size(); ++i)
        if (i + 1 == rows.size() || rows[i + 1].id != rows[i].id)
            rc = StorePreviousClose(db, known->rows[rows[i].security], rows[i].quote->time,
                                    rows[i].quote->previousClose, update);
    sqlite3_finalize(update);
    return rc;
}

// Each security's currency as the file holds it; a file without the table
// (one of an older version, only read) holds none. SQLITE_OK or the failure.
int ReadCurrencyTable(sqlite3* db, QHash<QString, QString>& currencies) {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT symbol, currency FROM securities WHERE currency IS NOT NULL", -1,
                                &s, nullptr);
    if (rc != SQLITE_OK) {
        const bool noTable = rc == SQLITE_ERROR && qstrncmp(sqlite3_errmsg(db), "no such table", 13) == 0;
        sqlite3_finalize(s);
        return noTable ? SQLITE_OK : rc;
    }
    while ((rc = sqlite3_step(s)) == SQLITE_ROW)
        currencies.insert(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))),
                          QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 1))));
    sqlite3_finalize(s);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// Stores the currency of each quote that names one other than the file
// holds (known: what the file holds, filled on first use); SQLITE_OK or the failure.
int StoreCurrencies(sqlite3* db, const QList<HistoryQuote>& quotes,
                    std::optional<QHash<QString, QString>>& known,
                    std::optional<KnownSecurities>& securities) {
    sqlite3_stmt* s = nullptr;
    int rc = SQLITE_OK;
    for (const HistoryQuote& quote : quotes) {
        if (quote.currency.isEmpty() || quote.symbol.isEmpty())
            continue;
        if (!known) {
            known.emplace();
            rc = ReadCurrencyTable(db, *known);
            if (rc != SQLITE_OK)
                break;
        }
        const auto it = known->constFind(quote.symbol);
        if (it != known->cend() && *it == quote.currency)
            continue;
        qsizetype at = 0;
        if ((rc = Find(db, quote.symbol, securities, at)) != SQLITE_OK)
            break;
        const qint64 id = securities->rows[at].id;
        if (!s && (rc = sqlite3_prepare_v2(db, "UPDATE securities SET currency = ? WHERE id = ?", -1, &s,
                                           nullptr)) != SQLITE_OK)
            break;
        QByteArray currencyBytes = quote.currency.toUtf8();
        rc = sqlite3_bind_text(s, 1, currencyBytes.constData(), int(currencyBytes.size()), SQLITE_STATIC);
        if (rc == SQLITE_OK)
            rc = sqlite3_bind_int64(s, 2, id);
        if (rc == SQLITE_OK)
            rc = sqlite3_step(s) == SQLITE_DONE ? sqlite3_reset(s) : sqlite3_errcode(db);
        if (rc != SQLITE_OK)
            break;
        known->insert(quote.symbol, quote.currency);
    }
    sqlite3_finalize(s);
    // A failed transaction is rolled back: what the file holds is read again.
    if (rc != SQLITE_OK) {
        known.reset();
        securities.reset();
    }
    return rc;
}

// The rows of a query of one table through SQLite's own calls (Qt SQL's
// values cost more than the reading for thousands of rows); a table that is
// not there reads as no rows. SQLITE_DONE, or the code of the failure.
template <typename Bind, typename Row> int EachRow(sqlite3* db, const char* sql, Bind bind, Row row) {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    if (rc != SQLITE_OK) {
        const bool noTable = rc == SQLITE_ERROR && qstrncmp(sqlite3_errmsg(db), "no such table", 13) == 0;
        sqlite3_finalize(s);
        return noTable ? SQLITE_DONE : rc;
    }
    rc = bind(s);
    while (rc == SQLITE_OK && (rc = sqlite3_step(s)) == SQLITE_ROW) {
        row(s);
        rc = SQLITE_OK;
    }
    sqlite3_finalize(s);
    return rc == SQLITE_OK ? SQLITE_DONE : rc;
}

// One security's appended points (?1 its id) of the minutes ?2..?3: a step from run to run (each found from
// the one before by the key, never a scan of the rows), and in each run the security's rows by the key. Time
// order within a run, the runs in the order they were written.
constexpr const char* RecentOfSecurity =
    "WITH RECURSIVE runs(r) AS (SELECT (SELECT min(run) FROM recent) UNION ALL "
    "SELECT (SELECT min(run) FROM recent WHERE run > runs.r) FROM runs WHERE runs.r IS NOT NULL) "
    "SELECT x.minute * 60 + x.second, x.price FROM runs CROSS JOIN recent AS x ON x.run = runs.r AND x.id = "
    "?1 AND x.minute >= ?2 AND x.minute <= ?3";

// Prepares, binds and runs one statement; on failure q.lastError() tells why.
bool Run(QSqlQuery& q, const QString& sql, std::initializer_list<QVariant> values) {
    if (!q.prepare(sql))
        return false;
    for (const QVariant& v : values)
        q.addBindValue(v);
    return q.exec();
}

// The statements that fill `target` (a table of the newest shape of
// securities) from the tables of version 5 and before, named by their
// arguments ("" for one the file does not have): every security that has
// points, appended points or a currency, in the order of their symbols, its
// currency, and the previous close of its newest point (an appended one over
// a merged one of the same time, the later appended one over an earlier).
// With symbolIds the id is the symbol itself (a reader's view of an old file).
QStringList SecuritiesFromOld(const QString& target, const QString& points, const QString& recent,
                              const QString& securities, bool symbolIds) {
    QStringList symbols;
    if (!points.isEmpty())
        // Each security once, by the points' key: a step per security, not a scan.
        symbols << QStringLiteral(
                       "SELECT x FROM (WITH RECURSIVE s(x) AS (SELECT (SELECT min(symbol) FROM %1) "
                       "UNION ALL SELECT (SELECT min(symbol) FROM %1 WHERE symbol > s.x) FROM s "
                       "WHERE s.x IS NOT NULL) SELECT x FROM s WHERE x IS NOT NULL)")
                       .arg(points);
    if (!recent.isEmpty())
        symbols << QStringLiteral("SELECT symbol AS x FROM %1").arg(recent);
    if (!securities.isEmpty())
        symbols << QStringLiteral("SELECT symbol AS x FROM %1").arg(securities);
    QStringList sql;
    if (symbols.isEmpty())
        return sql;
    sql << QStringLiteral("INSERT INTO %1(%2symbol) SELECT %3x FROM (%4) WHERE x IS NOT NULL ORDER BY x")
               .arg(target, symbolIds ? QStringLiteral("id, ") : QString(),
                    symbolIds ? QStringLiteral("x, ") : QString(), symbols.join(QStringLiteral(" UNION ")));
    if (!securities.isEmpty())
        sql << QStringLiteral(
                   "UPDATE %1 SET currency = (SELECT c.currency FROM %2 AS c WHERE c.symbol = %1.symbol)")
                   .arg(target, securities);
    if (!points.isEmpty())
        sql << QStringLiteral(
                   "UPDATE %1 SET (time, previous_close) = (SELECT p.time, p.previous_close FROM %2 AS p "
                   "WHERE p.symbol = %1.symbol ORDER BY "
                   "p.symbol DESC, p.minute DESC LIMIT 1)")
                   .arg(target, points);
    if (!recent.isEmpty())
        sql << QStringLiteral(
                   "UPDATE %1 SET time = n.time, previous_close = n.previous_close FROM (SELECT symbol, "
                   "time, "
                   "previous_close, row_number() OVER (PARTITION BY symbol ORDER BY time DESC, rowid "
                   "DESC) AS k FROM %2) AS n WHERE n.k = 1 AND n.symbol = %1.symbol AND n.time >= "
                   "coalesce(%1.time, -1)")
                   .arg(target, recent);
    return sql;
}

bool ExecAll(QSqlQuery& q, const QStringList& statements) {
    for (const QString& sql : statements)
        if (!q.exec(sql))
            return false;
    return true;
}

// The tables of the compact history (version 6). securities: one row per
// security, its id the key of its points, and the previous close of its
// newest fetch (the figures beside the price are the day's: the chart reads
// the newest previous close, nothing reads change, high or low);
// points: price and second of each minute by (security, minute); recent: the
// appended points by run, then security, so that a run's rows go in at the
// end of the table and a security's are found by its key in each run.
const char* const CompactTables[] = {
    "CREATE TABLE securities(id INTEGER PRIMARY KEY, symbol TEXT NOT NULL UNIQUE, currency TEXT, "
    "time INTEGER, previous_close REAL)",
    "CREATE TABLE points(id INTEGER NOT NULL, minute INTEGER NOT NULL, second INTEGER NOT NULL, "
    "price REAL NOT NULL, PRIMARY KEY(id, minute)) WITHOUT ROWID",
    "CREATE TABLE recent(run INTEGER NOT NULL, id INTEGER NOT NULL, minute INTEGER NOT NULL, "
    "second INTEGER NOT NULL, price REAL NOT NULL, PRIMARY KEY(run, id, minute)) WITHOUT ROWID",
};

// Version 5 to 6 in place: the securities get ids, the points are copied
// over by id, the appended ones merged into them (the later fetch of a
// minute standing for it, as the upkeep merges), and the old tables dropped.
bool MigrateToCompact(QSqlQuery& q) {
    QStringList sql{QStringLiteral("ALTER TABLE points RENAME TO points_v5"),
                    QStringLiteral("ALTER TABLE recent RENAME TO recent_v5"),
                    QStringLiteral("ALTER TABLE securities RENAME TO securities_v5")};
    for (const char* table : CompactTables)
        sql << QString::fromLatin1(table);
    sql << SecuritiesFromOld(QStringLiteral("securities"), QStringLiteral("points_v5"),
                             QStringLiteral("recent_v5"), QStringLiteral("securities_v5"), false);
    sql << QStringLiteral("INSERT INTO points(id, minute, second, price) SELECT s.id, p.minute, p.time - "
                          "p.minute * 60, p.price FROM points_v5 AS p JOIN securities AS s ON s.symbol = "
                          "p.symbol ORDER BY s.id, p.minute")
        << QStringLiteral(
               "INSERT INTO points(id, minute, second, price) SELECT s.id, r.time / 60, r.time % 60, "
               "r.price FROM recent_v5 AS r JOIN securities AS s ON s.symbol = r.symbol WHERE true "
               "ORDER BY r.rowid ON CONFLICT(id, minute) DO UPDATE SET second = excluded.second, "
               "price = excluded.price WHERE excluded.second >= points.second")
        << QStringLiteral("DROP TABLE points_v5") << QStringLiteral("DROP TABLE recent_v5")
        << QStringLiteral("DROP TABLE securities_v5");
    return ExecAll(q, sql);
}

// The steps from one schema version to the next; step i makes version i + 1.
// Add a step (never change one) when the schema changes.
bool UpgradeStep(QSqlQuery& q, int toVersion, qint64 now) {
    switch (toVersion) {
    case 1: {
        // symbol: as the watch list writes it; minute: time / 60, the unit of
        // thinning; time: seconds since 1970 UTC; the figures as numbers,
        // NULL where the text was none.
        if (!q.exec(
                QStringLiteral("CREATE TABLE points(symbol TEXT NOT NULL, minute INTEGER NOT NULL, "
                               "time INTEGER NOT NULL, price REAL NOT NULL, change REAL, high REAL, "
                               "low REAL, previous_close REAL, PRIMARY KEY(symbol, minute)) WITHOUT ROWID")))
            return false;
        // The UTC day before which the points are already thinned to one per day.
        if (!q.exec(QStringLiteral("CREATE TABLE thinning(through_day INTEGER NOT NULL)")))
            return false;
        return Run(q, QStringLiteral("INSERT INTO thinning(through_day) VALUES(?)"),
                   {FloorDiv(now, SecondsPerDay) - PriceHistory::MinuteDays});
    }
    case 2:
        // New points are appended here and moved into points in batches:
        // points is ordered by symbol, so a run of thousands of securities
        // would touch a page per security there, here only a few at the end.
        return q.exec(QStringLiteral(
                   "CREATE TABLE recent(symbol TEXT NOT NULL, time INTEGER NOT NULL, "
                   "price REAL NOT NULL, change REAL, high REAL, low REAL, previous_close REAL)")) &&
               q.exec(QStringLiteral("CREATE INDEX recent_by_symbol ON recent(symbol, time)"));
    case 3:
        // Keeping that index cost most of a run's store, while reading one
        // security scans the at most MergeRows appended points quickly.
        return q.exec(QStringLiteral("DROP INDEX IF EXISTS recent_by_symbol"));
    case 4:
        // The marks that tell a wrong system clock (HistoryClock); none yet:
        // the first session's clock is believed.
        return q.exec(QStringLiteral("ALTER TABLE thinning ADD COLUMN trusted_time INTEGER")) &&
               q.exec(QStringLiteral("ALTER TABLE thinning ADD COLUMN streak_first INTEGER")) &&
               q.exec(QStringLiteral("ALTER TABLE thinning ADD COLUMN streak_last INTEGER"));
    case 5:
        // Each security's currency as the source gives it ("GBp", "USD"), so
        // a new session knows it before the first quote.
        return q.exec(
            QStringLiteral("CREATE TABLE IF NOT EXISTS securities(symbol TEXT PRIMARY KEY, currency TEXT)"));
    case 6:
        return MigrateToCompact(q);
    default:
        return false;
    }
}

// The tables and columns of the file at SchemaVersion, with the kind of each.
struct TableShape {
    const char* table;
    std::initializer_list<std::pair<const char*, const char*>> columns;
};
const TableShape Shapes[] = {
    {"securities",
     {{"id", "INTEGER"},
      {"symbol", "TEXT"},
      {"currency", "TEXT"},
      {"time", "INTEGER"},
      {"previous_close", "REAL"}}},
    {"points", {{"id", "INTEGER"}, {"minute", "INTEGER"}, {"second", "INTEGER"}, {"price", "REAL"}}},
    {"recent",
     {{"run", "INTEGER"},
      {"id", "INTEGER"},
      {"minute", "INTEGER"},
      {"second", "INTEGER"},
      {"price", "REAL"}}},
    {"thinning",
     {{"through_day", "INTEGER"},
      {"trusted_time", "INTEGER"},
      {"streak_first", "INTEGER"},
      {"streak_last", "INTEGER"}}},
};

// Whether every table has its columns, of their kind, and thinning its one
// row: a file another program changed (a table dropped, a column of another
// kind) would fail at some later step, or store figures where they do not
// belong. SQLITE_OK, SQLITE_CORRUPT when it has not, or the failure.
int CheckShape(sqlite3* db) {
    for (const TableShape& shape : Shapes) {
        const QByteArray sql = QByteArray("PRAGMA table_info(") + shape.table + ")";
        sqlite3_stmt* info = nullptr;
        int rc = sqlite3_prepare_v2(db, sql.constData(), -1, &info, nullptr);
        if (rc != SQLITE_OK)
            return rc;
        auto expected = shape.columns.begin();
        bool same = true;
        while ((rc = sqlite3_step(info)) == SQLITE_ROW) {
            const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(info, 1));
            const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(info, 2));
            if (expected == shape.columns.end() || !name || !type || qstricmp(name, expected->first) != 0 ||
                qstricmp(type, expected->second) != 0)
                same = false;
            else
                ++expected;
        }
        sqlite3_finalize(info);
        if (rc != SQLITE_DONE)
            return rc;
        if (!same || expected != shape.columns.end())
            return SQLITE_CORRUPT;
    }
    sqlite3_stmt* rows = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT count(*) FROM thinning", -1, &rows, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(rows);
        rc = rc != SQLITE_ROW ? rc : sqlite3_column_int64(rows, 0) == 1 ? SQLITE_OK : SQLITE_CORRUPT;
    }
    sqlite3_finalize(rows);
    return rc;
}

std::optional<qint64> OptionalAt(sqlite3_stmt* s, int column) {
    if (sqlite3_column_type(s, column) == SQLITE_NULL)
        return std::nullopt;
    return sqlite3_column_int64(s, column);
}

int BindOptional(sqlite3_stmt* s, int column, const std::optional<qint64>& value) {
    return value ? sqlite3_bind_int64(s, column, *value) : sqlite3_bind_null(s, column);
}

// The clock marks of the file; SQLITE_OK or the failure.
int ReadClockMarks(sqlite3* db, HistoryClock::Marks& marks) {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT trusted_time, streak_first, streak_last FROM thinning", -1, &s,
                                nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(s);
        if (rc == SQLITE_ROW) {
            marks = {OptionalAt(s, 0), OptionalAt(s, 1), OptionalAt(s, 2)};
            rc = SQLITE_OK;
        } else if (rc == SQLITE_DONE) {
            rc = SQLITE_CORRUPT;
        }
    }
    sqlite3_finalize(s);
    return rc;
}

int WriteClockMarks(sqlite3* db, const HistoryClock::Marks& marks) {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db, "UPDATE thinning SET trusted_time = ?, streak_first = ?, streak_last = ?",
                                -1, &s, nullptr);
    if (rc == SQLITE_OK)
        rc = BindOptional(s, 1, marks.trusted);
    if (rc == SQLITE_OK)
        rc = BindOptional(s, 2, marks.streakFirst);
    if (rc == SQLITE_OK)
        rc = BindOptional(s, 3, marks.streakLast);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(s) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db);
    sqlite3_finalize(s);
    return rc;
}

// Whether the file is missing, empty or starts as an SQLite file does.
bool HasDatabaseHeader(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        return true; // SQLite says what is wrong with a file it cannot open
    static const QByteArray magic("SQLite format 3", 16); // with its 0 byte
    return file.read(magic.size()) == magic;
}

// What a file looks like from outside: device, inode, size and time of the
// last change. Another program replacing or rewriting the file changes it.
struct FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    qint64 changedNs = 0;

    static FileIdentity Of(const QString& path) {
        FileIdentity id;
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return id;
        id.exists = true;
        id.device = st.st_dev;
        id.inode = st.st_ino;
        id.size = st.st_size;
        id.changedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        return id;
    }
    bool operator==(const FileIdentity&) const = default;
};

} // namespace

// The connection that writes, kept open from run to run on the thread that
// made it: its page cache stays warm and the journal is not copied back
// into the file at every close (SQLite checkpoints by itself every thousand
// pages, and once more when the connection closes).
struct PriceHistory::Writer {
    explicit Writer(const QString& path) : connection(path, false) {}

    // Whether the file is still the one this connection last wrote: a file
    // replaced, removed or written by someone else since is opened anew.
    bool SameFile(const QString& path) const { return FileIdentity::Of(path) == identity; }
    // Whether the file this connection wrote has been cut to 0 bytes in its place.
    bool WasEmptied(const QString& path) const {
        const FileIdentity now = FileIdentity::Of(path);
        return identity.exists && identity.size > 0 && now.exists && now.size == 0 &&
               now.inode == identity.inode && now.device == identity.device;
    }
    void Remember(const QString& path) { identity = FileIdentity::Of(path); }

    Connection connection;
    FileIdentity identity;
    bool schemaCurrent = false; // this connection has seen the file at SchemaVersion
    HistoryUpkeep upkeep;       // its progress belongs to this connection's view of the file
    // The clock of this session as last judged (once wrong, until a run finds it right again).
    bool clockJudged = false;
    bool clockRight = true;
    bool clockToldWrong = false;   // the note was given in this session
    std::optional<qint64> trusted; // the file's newest point stored with a believed clock
    // The currencies the file holds, read when a run first names one.
    std::optional<QHash<QString, QString>> currencies;
    // The securities of the file (ids, previous closes), read when a run first stores.
    std::optional<KnownSecurities> securities;
};

PriceHistory::PriceHistory(QString path) : path(std::move(path)) {}

PriceHistory::~PriceHistory() = default;

QString PriceHistory::DamagedName(const QString& path) {
    const QString base = path + QStringLiteral(".defekt");
    QString name = base;
    for (int n = 2; QFile::exists(name) || QFile::exists(name + QStringLiteral("-wal")); ++n)
        name = base + QLatin1Char('.') + QString::number(n);
    return name;
}

PriceHistory::Result PriceHistory::Store(const QList<HistoryQuote>& quotes, qint64 now) {
    bool more = false;
    return Write(&quotes, now, -1, more);
}

PriceHistory::Result PriceHistory::Append(const QList<HistoryQuote>& quotes, qint64 now) {
    bool more = false;
    return Write(&quotes, now, 0, more);
}

PriceHistory::Result PriceHistory::Maintain(qint64 now) {
    bool more = false;
    return Write(nullptr, now, -1, more);
}

PriceHistory::Upkeep PriceHistory::MaintainStep(qint64 now) {
    bool more = false;
    const Result result = Write(nullptr, now, 1, more);
    return {result, more};
}

PriceHistory::Result PriceHistory::Fill(const QString& symbol, const QList<HistoryPoint>& closes,
                                        qint64 now) {
    const FillRequest request{symbol, closes};
    fillRequest = &request;
    bool more = false;
    const QList<HistoryQuote> none;
    const Result result = Write(&none, now, 0, more);
    fillRequest = nullptr;
    return result;
}

QString PriceHistory::TakeClockNote() {
    QString note;
    note.swap(clockNote);
    return note;
}

PriceHistory::Result PriceHistory::Write(const QList<HistoryQuote>* quotes, qint64 now, int steps,
                                         bool& more) {
    errorText.clear();
    movedAsideTo.clear();
    truncated = false;
    filled = 0;
    more = false;
    Attempt attempt = StoreOnce(quotes, now, steps, more);
    bool movedAside = false;
    if (attempt == Attempt::Damaged) {
        if (!MoveAside())
            return Result::Failed;
        movedAside = true;
        filled = 0;
        attempt = StoreOnce(quotes, now, steps, more);
    }
    if (attempt != Attempt::Done) {
        more = false;
        filled = 0;
    }
    if (attempt == Attempt::Error && OnReadOnlyFileSystem(path))
        errorText = QStringLiteral("das Dateisystem ist schreibgeschützt eingehängt");
    switch (attempt) {
    case Attempt::Done:
        return movedAside ? Result::Damaged : Result::Written;
    case Attempt::Busy:
        return Result::Locked;
    case Attempt::Newer:
        return Result::NewerVersion;
    case Attempt::Damaged: // the new file is damaged at once: no third try
    case Attempt::Error:
        break;
    }
    return Result::Failed;
}

PriceHistory::Attempt PriceHistory::StoreOnce(const QList<HistoryQuote>* quotes, qint64 now, int steps,
                                              bool& more) {
    if (writer && !writer->SameFile(path)) {
        // Someone else changed the file: the journal must not go into it.
        if (sqlite3* handle = HandleOf(writer->connection.db))
            sqlite3_db_config(handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        const bool emptied = writer->WasEmptied(path);
        writer.reset();
        // A file cut to nothing while it was in use: told as damage (with
        // its journal moved aside with it), never a silent fresh start.
        if (emptied) {
            truncated = true;
            errorText = QStringLiteral("die Datei wurde auf 0 Bytes gekürzt");
            return Attempt::Damaged;
        }
    }
    // Upkeep never starts a file (one removed, or moved aside, meanwhile).
    if (!quotes && !writer && !QFile::exists(path))
        return Attempt::Done;
    Attempt attempt = Attempt::Done;
    if (!writer) {
        // A journal left beside a file written over would hide its first
        // pages from SQLite: the file's own header tells.
        if (!HasDatabaseHeader(path))
            return FailWith(SqliteCorrupt);
        writer = std::make_unique<Writer>(path);
        attempt = OpenWriter(*writer);
    }
    // Without upkeep for long (runs without a pause) the journal is copied back before it grows further.
    if (attempt == Attempt::Done && quotes && writer->upkeep.JournalTooLong()) {
        if (sqlite3* handle = HandleOf(writer->connection.db);
            handle && writer->upkeep.Checkpoint(handle) != SQLITE_OK)
            errorText.clear(); // the run is written all the same
    }
    // Upkeep alone upgrades an older file first, as a run would.
    if (attempt == Attempt::Done && (quotes || !writer->schemaCurrent))
        attempt =
            StoreIn(*writer, quotes ? *quotes : QList<HistoryQuote>(), now, quotes ? fillRequest : nullptr);
    if (attempt == Attempt::Done && steps != 0) {
        // The run's points are committed by now; upkeep that finds the file
        // busy waits for a later run.
        attempt = MaintainIn(*writer, now, steps, more);
        if (attempt == Attempt::Busy) {
            errorText.clear();
            more = false;
            attempt = Attempt::Done;
        }
    }
    // After anything but success the next run starts from a new connection.
    if (attempt == Attempt::Done)
        writer->Remember(path);
    else
        writer.reset();
    return attempt;
}

PriceHistory::Attempt PriceHistory::FailWith(int code) {
    errorText = Reason(code);
    if (IsBusy(code))
        return Attempt::Busy;
    return IsDamage(code) ? Attempt::Damaged : Attempt::Error;
}

PriceHistory::Attempt PriceHistory::OpenWriter(Writer& w) {
    Connection& c = w.connection;
    auto failWith = [this](int code) { return FailWith(code); };
    auto fail = [&](const QSqlError& error) { return failWith(CodeOf(error, c.db)); };
    if (!c.db.open())
        return fail(c.db.lastError());
    QSqlQuery q(c.db);
    // Reading the header is where a file that is no database shows.
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next())
        return fail(q.lastError());
    if (q.value(0).toInt() > SchemaVersion) {
        errorText = QStringLiteral("die Datei stammt von einer neueren Programmversion");
        return Attempt::Newer;
    }
    q.finish();
    if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")))
        return fail(q.lastError());
    q.finish();
    // Under WAL a commit with synchronous=NORMAL is not synced: the system
    // losing power may take the last runs back, but never damages the file;
    // for a price history that the next runs fill again that is enough.
    if (!q.exec(QStringLiteral("PRAGMA synchronous=NORMAL")))
        return fail(q.lastError());
    q.finish();
    // The pages of the appended points stay in memory between runs.
    if (!q.exec(QStringLiteral("PRAGMA cache_size=-32768")))
        return fail(q.lastError());
    // The journal is copied back into the file in the writer's upkeep steps,
    // a little at a time, never at the commit of a run.
    if (sqlite3* handle = HandleOf(c.db))
        w.upkeep.Watch(handle);
    return Attempt::Done;
}

int PriceHistory::JudgeClock(Writer& w, sqlite3* db, const QList<HistoryQuote>& quotes, qint64 now) {
    std::optional<qint64> newest;
    for (const HistoryQuote& q : quotes)
        if (q.price > 0 && std::isfinite(q.price) && !q.symbol.isEmpty() && q.time >= 0)
            newest = std::max(newest.value_or(q.time), q.time);
    if (!newest && w.clockJudged)
        return SQLITE_OK; // nothing stored: the verdict of the last run stands
    HistoryClock::Marks marks;
    if (const int rc = ReadClockMarks(db, marks); rc != SQLITE_OK)
        return rc;
    const HistoryClock::Verdict verdict = HistoryClock::Judge(marks, now);
    w.clockJudged = true;
    w.clockRight = verdict == HistoryClock::Verdict::Right;
    if (HistoryClock::Worth(marks, verdict, now, MinuteDays) && !w.clockToldWrong) {
        w.clockToldWrong = true;
        clockNote =
            QStringLiteral("Die Systemuhr geht anscheinend falsch: Der neueste Kurs im Verlauf ist vom "
                           "%1 (UTC). Bis sie stimmt, wird im Verlauf nichts ausgedünnt oder gelöscht.")
                .arg(QDateTime::fromSecsSinceEpoch(*marks.trusted, Qt::UTC)
                         .toString(QStringLiteral("dd.MM.yyyy HH:mm")));
    }
    if (w.clockRight)
        w.clockToldWrong = false;
    w.trusted = marks.trusted;
    if (!newest)
        return SQLITE_OK;
    const HistoryClock::Marks after = HistoryClock::After(marks, verdict, now, *newest);
    w.trusted = after.trusted;
    return WriteClockMarks(db, after);
}

int PriceHistory::FillIn(Writer& w, sqlite3* db, const FillRequest& fill, qint64 now) {
    qsizetype at = 0;
    if (const int rc = Find(db, fill.symbol, w.securities, at); rc != SQLITE_OK)
        return rc;
    const qint64 id = w.securities->rows[at].id;
    // The days that have points already: the program's own are never
    // replaced, and a day filled before is not filled again.
    QSet<qint64> days;
    std::optional<qint64> newest;
    int rc = EachRow(
        db, "SELECT minute / 1440, max(minute * 60 + second) FROM points WHERE id = ? GROUP BY minute / 1440",
        [&](sqlite3_stmt* s) { return sqlite3_bind_int64(s, 1, id); },
        [&](sqlite3_stmt* s) {
            days.insert(sqlite3_column_int64(s, 0));
            newest = std::max(newest.value_or(sqlite3_column_int64(s, 1)), sqlite3_column_int64(s, 1));
        });
    if (rc == SQLITE_DONE)
        rc = EachRow(
            db, RecentOfSecurity,
            [&](sqlite3_stmt* s) {
                int r = sqlite3_bind_int64(s, 1, id);
                if (r == SQLITE_OK)
                    r = sqlite3_bind_int64(s, 2, std::numeric_limits<qint64>::min());
                if (r == SQLITE_OK)
                    r = sqlite3_bind_int64(s, 3, std::numeric_limits<qint64>::max());
                return r;
            },
            [&](sqlite3_stmt* s) {
                const qint64 time = sqlite3_column_int64(s, 0);
                days.insert(FloorDiv(time, SecondsPerDay));
                newest = std::max(newest.value_or(time), time);
            });
    if (rc != SQLITE_DONE)
        return rc;
    // One close a day, the day's last; none of today (not closed yet), of
    // the future or from before the kept years.
    const qint64 today = FloorDiv(now, SecondsPerDay);
    const qint64 oldest = QDateTime::fromSecsSinceEpoch(now, Qt::UTC).addYears(-KeptYears).toSecsSinceEpoch();
    QMap<qint64, HistoryPoint> byDay;
    for (const HistoryPoint& p : fill.closes) {
        if (!(p.price > 0) || !std::isfinite(p.price) || p.time < oldest || p.time < 0)
            continue;
        const qint64 day = FloorDiv(p.time, SecondsPerDay);
        if (day >= today || days.contains(day))
            continue;
        auto it = byDay.find(day);
        if (it == byDay.end())
            byDay.insert(day, p);
        else if (p.time >= it->time)
            *it = p;
    }
    sqlite3_stmt* insert = nullptr;
    rc = sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO points(id, minute, second, price) VALUES(?, ?, ?, ?)",
                            -1, &insert, nullptr);
    for (auto it = byDay.cbegin(); rc == SQLITE_OK && it != byDay.cend(); ++it) {
        const qint64 minute = FloorDiv(it->time, 60);
        rc = sqlite3_bind_int64(insert, 1, id);
        if (rc == SQLITE_OK)
            rc = sqlite3_bind_int64(insert, 2, minute);
        if (rc == SQLITE_OK)
            rc = sqlite3_bind_int64(insert, 3, it->time - minute * 60);
        if (rc == SQLITE_OK)
            rc = sqlite3_bind_double(insert, 4, it->price);
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(insert);
            if (rc == SQLITE_DONE) {
                filled += sqlite3_changes(db);
                rc = sqlite3_reset(insert);
            }
        }
    }
    sqlite3_finalize(insert);
    // A close newer than every point is the newest: it comes without a previous close.
    if (rc == SQLITE_OK && !byDay.isEmpty() && (!newest || byDay.last().time > *newest)) {
        sqlite3_stmt* update = nullptr;
        rc =
            StorePreviousClose(db, w.securities->rows[at], byDay.last().time, HistoryQuote::NoNumber, update);
        sqlite3_finalize(update);
    }
    return rc;
}

PriceHistory::Attempt PriceHistory::StoreIn(Writer& w, const QList<HistoryQuote>& quotes, qint64 now,
                                            const FillRequest* fill) {
    Connection& c = w.connection;
    auto failWith = [this](int code) { return FailWith(code); };
    auto fail = [&](const QSqlError& error) { return failWith(CodeOf(error, c.db)); };
    sqlite3* handle = HandleOf(c.db);
    if (!handle) {
        errorText = QStringLiteral("der SQLite-Treiber fehlt");
        return Attempt::Error;
    }
    QSqlQuery q(c.db);
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return fail(q.lastError());
    auto rollback = [&](const QSqlError& error) {
        const Attempt a = fail(error);
        QSqlQuery(c.db).exec(QStringLiteral("ROLLBACK"));
        return a;
    };

    // Read again inside the transaction: another program may have upgraded meanwhile.
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next())
        return rollback(q.lastError());
    const int version = q.value(0).toInt();
    q.finish();
    if (version > SchemaVersion) {
        QSqlQuery(c.db).exec(QStringLiteral("ROLLBACK"));
        errorText = QStringLiteral("die Datei stammt von einer neueren Programmversion");
        return Attempt::Newer;
    }
    // A step that finds a table or column missing, or the tables not as
    // they should be, means a file changed by someone else: it is moved aside.
    auto misshapen = [&] {
        QSqlQuery(c.db).exec(QStringLiteral("ROLLBACK"));
        errorText = QStringLiteral("die Tabellen der Datei sind nicht vollständig oder von falscher Art");
        return Attempt::Damaged;
    };
    for (int v = version + 1; v <= SchemaVersion; ++v)
        if (!UpgradeStep(q, v, now))
            return Code(q.lastError()) == SqliteError ? misshapen() : rollback(q.lastError());
    if (version < SchemaVersion && !q.exec(QStringLiteral("PRAGMA user_version=%1").arg(SchemaVersion)))
        return rollback(q.lastError());
    if (version < SchemaVersion) {
        // Tables of another shape: nothing known of the old ones holds.
        w.upkeep.Reset();
        w.securities.reset();
        w.currencies.reset();
    }
    if (!w.schemaCurrent) {
        if (const int rc = CheckShape(handle); rc != SQLITE_OK) {
            if ((rc & 0xff) == SqliteCorrupt || (rc & 0xff) == SqliteError)
                return misshapen();
            const Attempt a = failWith(rc & 0xff);
            QSqlQuery(c.db).exec(QStringLiteral("ROLLBACK"));
            return a;
        }
    }

    auto failed = [&](int rc) {
        const Attempt a = failWith(rc & 0xff);
        QSqlQuery(c.db).exec(QStringLiteral("ROLLBACK"));
        return a;
    };
    if (const int rc = AppendQuotes(handle, quotes, w.securities); rc != SQLITE_OK)
        return failed(rc);
    if (const int rc = StoreCurrencies(handle, quotes, w.currencies, w.securities); rc != SQLITE_OK)
        return failed(rc);
    if (const int rc = JudgeClock(w, handle, quotes, now); rc != SQLITE_OK)
        return failed(rc);
    if (fill) {
        if (const int rc = FillIn(w, handle, *fill, now); rc != SQLITE_OK)
            return failed(rc);
    }

    if (!c.db.commit())
        return rollback(c.db.lastError());
    w.schemaCurrent = true;
    if (version > 0 && version < SchemaVersion) {
        // The old tables' pages are free now, and the file held both for the
        // rebuild: given back once (a fraction of a second for a week of a
        // hundred securities), the journal copied into the file. Where that
        // fails (a full disk) the file keeps its size and SQLite reuses them.
        if (sqlite3_exec(handle, "VACUUM", nullptr, nullptr, nullptr) == SQLITE_OK)
            sqlite3_wal_checkpoint_v2(handle, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    }
    return Attempt::Done;
}

PriceHistory::Attempt PriceHistory::MaintainIn(Writer& w, qint64 now, int steps, bool& more) {
    sqlite3* handle = HandleOf(w.connection.db);
    if (!handle) {
        errorText = QStringLiteral("der SQLite-Treiber fehlt");
        return Attempt::Error;
    }
    if (!w.clockJudged) {
        HistoryClock::Marks marks;
        if (const int rc = ReadClockMarks(handle, marks); rc != SQLITE_OK)
            return FailWith(rc & 0xff);
        w.clockJudged = true;
        w.clockRight = HistoryClock::Judge(marks, now) == HistoryClock::Verdict::Right;
        w.trusted = marks.trusted;
    }
    w.upkeep.SetMergeRows(mergeRows);
    w.upkeep.SetStepRows(stepRows);
    w.upkeep.SetMostBatchRows(mostBatchRows);
    w.upkeep.AllowThinning(w.clockRight);
    // Thinning never counts days beyond the newest point of a believed clock.
    if (w.trusted)
        now = std::min(now, *w.trusted);
    int rc = SQLITE_OK;
    do
        rc = w.upkeep.Step(handle, now, more);
    while (rc == SQLITE_OK && more && steps < 0);
    return rc == SQLITE_OK ? Attempt::Done : FailWith(rc & 0xff);
}

bool PriceHistory::MoveAside() {
    writer.reset();
    const QString target = DamagedName(path);
    if (!QFile::rename(path, target)) {
        errorText = QStringLiteral("die beschädigte Datei lässt sich nicht beiseitelegen");
        return false;
    }
    // The journal files belong to the damaged file; left behind, SQLite would
    // apply them to the new one.
    for (const char* suffix : {"-wal", "-shm"}) {
        const QString from = path + QLatin1String(suffix);
        if (QFile::exists(from) && !QFile::rename(from, target + QLatin1String(suffix)))
            QFile::remove(from);
    }
    movedAsideTo = target;
    return true;
}

namespace {

// Opens the file for reading; false with no error when there is no file.
bool OpenForReading(Connection& c, const QString& path, QString& errorText, bool& exists) {
    exists = QFile::exists(path);
    if (!exists)
        return false;
    if (!HasDatabaseHeader(path)) {
        errorText = Reason(SqliteCorrupt);
        return false;
    }
    if (!c.db.open()) {
        errorText = Reason(Code(c.db.lastError()));
        return false;
    }
    // One snapshot for both tables: the writer's upkeep moving points from
    // one to the other between two queries would hide them from this read.
    // It ends when the connection closes. Reading the header there is where
    // a file that cannot be read shows.
    auto begin = [&c](int& code) {
        QSqlQuery q(c.db);
        if (!q.exec(QStringLiteral("BEGIN")) || !q.exec(QStringLiteral("PRAGMA schema_version"))) {
            code = Code(q.lastError());
            return false;
        }
        return true;
    };
    int code = 0;
    if (begin(code))
        return true;
    if (OnReadOnlyFileSystem(path) && !QFile::exists(path + QStringLiteral("-wal")) &&
        c.OpenImmutable(path) && begin(code))
        return true;
    errorText = Reason(code);
    return false;
}

// A file of version 5 or before that is only read here (not written by
// this version yet, or on a read-only file system): its tables seen in
// today's shape by this connection alone, in its temporary schema, where
// they come before the file's own. A security's id is its symbol there.
int ViewOldTables(sqlite3* db) {
    auto has = [db](const char* table) {
        return sqlite3_table_column_metadata(db, "main", table, nullptr, nullptr, nullptr, nullptr, nullptr,
                                             nullptr) == SQLITE_OK;
    };
    const bool points = has("points"), recent = has("recent"), securities = has("securities");
    QStringList sql{
        QStringLiteral("CREATE TEMP TABLE securities(id PRIMARY KEY, symbol TEXT UNIQUE, currency TEXT, "
                       "time INTEGER, previous_close REAL)"),
        points
            ? QStringLiteral("CREATE TEMP VIEW points AS SELECT symbol AS id, minute, time - minute * 60 AS "
                             "second, price FROM main.points")
            : QStringLiteral("CREATE TEMP VIEW points AS SELECT NULL AS id, NULL AS minute, NULL AS second, "
                             "NULL AS price WHERE 0"),
        // Each appended point a run of its own: their order is the order they came in.
        recent ? QStringLiteral("CREATE TEMP VIEW recent AS SELECT rowid AS run, symbol AS id, time / 60 AS "
                                "minute, time % 60 AS second, price FROM main.recent")
               : QStringLiteral("CREATE TEMP VIEW recent AS SELECT NULL AS run, NULL AS id, NULL AS minute, "
                                "NULL AS second, NULL AS price WHERE 0")};
    sql << SecuritiesFromOld(QStringLiteral("securities"), points ? QStringLiteral("main.points") : QString(),
                             recent ? QStringLiteral("main.recent") : QString(),
                             securities ? QStringLiteral("main.securities") : QString(), true);
    for (const QString& statement : std::as_const(sql)) {
        const QByteArray utf8 = statement.toUtf8();
        if (const int rc = sqlite3_exec(db, utf8.constData(), nullptr, nullptr, nullptr); rc != SQLITE_OK)
            return rc;
    }
    return SQLITE_OK;
}

// The open file's handle for reading, its tables in today's shape; nullptr
// with errorText set when that fails.
sqlite3* ReadingHandle(Connection& c, QString& errorText) {
    sqlite3* db = HandleOf(c.db);
    if (!db) {
        errorText = QStringLiteral("der SQLite-Treiber fehlt");
        return nullptr;
    }
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &s, nullptr);
    int version = 0;
    if (rc == SQLITE_OK && (rc = sqlite3_step(s)) == SQLITE_ROW) {
        version = sqlite3_column_int(s, 0);
        rc = SQLITE_OK;
    }
    sqlite3_finalize(s);
    if (rc == SQLITE_OK && version < PriceHistory::SchemaVersion)
        rc = ViewOldTables(db);
    if (rc != SQLITE_OK) {
        errorText = Reason(rc & 0xff);
        return nullptr;
    }
    return db;
}

// The key of a security's rows in the file (its id), or none.
class SecurityKey {
public:
    SecurityKey() = default;
    ~SecurityKey() { sqlite3_value_free(value); }
    SecurityKey(const SecurityKey&) = delete;
    SecurityKey& operator=(const SecurityKey&) = delete;

    // SQLITE_DONE (found or not), or the code of the failure.
    int Find(sqlite3* db, const QString& symbol) {
        QByteArray bytes;
        return EachRow(
            db, "SELECT id FROM securities WHERE symbol = ?",
            [&](sqlite3_stmt* s) { return BindSymbol(s, 1, symbol, bytes); },
            [&](sqlite3_stmt* s) {
                sqlite3_value_free(value);
                value = sqlite3_value_dup(sqlite3_column_value(s, 0));
            });
    }
    explicit operator bool() const { return value != nullptr; }
    int Bind(sqlite3_stmt* s, int column) const { return sqlite3_bind_value(s, column, value); }

private:
    sqlite3_value* value = nullptr;
};

// Binds a security's key and a range of minutes as ?1, ?2 and ?3.
auto KeyAndMinutes(const SecurityKey& key, qint64 fromMinute, qint64 toMinute) {
    return [&key, fromMinute, toMinute](sqlite3_stmt* s) {
        int r = key.Bind(s, 1);
        if (r == SQLITE_OK)
            r = sqlite3_bind_int64(s, 2, fromMinute);
        if (r == SQLITE_OK)
            r = sqlite3_bind_int64(s, 3, toMinute);
        return r;
    };
}

// The appended points of a security of the minutes from..to, in the order
// they were written; SQLITE_DONE or the code of the failure.
int ReadRecent(sqlite3* db, const SecurityKey& key, qint64 fromMinute, qint64 toMinute,
               QList<HistoryPoint>& rows) {
    return EachRow(db, RecentOfSecurity, KeyAndMinutes(key, fromMinute, toMinute), [&](sqlite3_stmt* s) {
        rows.append({sqlite3_column_int64(s, 0), sqlite3_column_double(s, 1)});
    });
}

// All of them.
int ReadRecent(sqlite3* db, const SecurityKey& key, QList<HistoryPoint>& rows) {
    return ReadRecent(db, key, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(), rows);
}

// The oldest or the newest point of a security: the merged one at that end
// of its key, or an appended one beyond it (of two newest ones of the same
// time, the appended one: it was written later). SQLITE_DONE or the failure.
int EndPointOf(sqlite3* db, const SecurityKey& key, bool newest, std::optional<HistoryPoint>& end) {
    const char* sql = newest ? "SELECT minute * 60 + second, price FROM points WHERE id = ?1 "
                               "ORDER BY id DESC, minute DESC LIMIT 1"
                             : "SELECT minute * 60 + second, price FROM points WHERE id = ?1 "
                               "ORDER BY id, minute LIMIT 1";
    int rc = EachRow(
        db, sql, [&](sqlite3_stmt* s) { return key.Bind(s, 1); },
        [&](sqlite3_stmt* s) {
            end = HistoryPoint{sqlite3_column_int64(s, 0), sqlite3_column_double(s, 1)};
        });
    QList<HistoryPoint> rows;
    if (rc == SQLITE_DONE)
        rc = ReadRecent(db, key, rows);
    for (const HistoryPoint& row : std::as_const(rows))
        if (!end || (newest ? row.time >= end->time : row.time < end->time))
            end = row;
    return rc;
}

} // namespace

bool PriceHistory::Read(const QString& symbol, qint64 from, qint64 to, QList<HistoryPoint>& points) {
    errorText.clear();
    points.clear();
    Connection c(path, true);
    bool exists = false;
    if (!OpenForReading(c, path, errorText, exists))
        return !exists;
    sqlite3* db = ReadingHandle(c, errorText);
    if (!db)
        return false;
    auto failed = [&](int rc) {
        errorText = Reason(rc & 0xff);
        points.clear();
        return false;
    };
    SecurityKey key;
    int rc = key.Find(db, symbol);
    if (rc != SQLITE_DONE)
        return failed(rc);
    if (!key)
        return true;
    const qint64 fromMinute = FloorDiv(from, 60), toMinute = FloorDiv(to, 60);
    rc = EachRow(
        db,
        "SELECT minute * 60 + second, price FROM points WHERE id = ?1 AND minute >= ?2 AND minute <= ?3 "
        "ORDER BY minute",
        KeyAndMinutes(key, fromMinute, toMinute), [&](sqlite3_stmt* s) {
            const qint64 time = sqlite3_column_int64(s, 0);
            if (time >= from && time <= to)
                points.append(HistoryPoint{time, sqlite3_column_double(s, 1)});
        });
    if (rc != SQLITE_DONE)
        return failed(rc);
    // The points not yet moved over, newer as a rule: merged in by minute,
    // the later fetch of a minute standing for it.
    QList<HistoryPoint> rows;
    if ((rc = ReadRecent(db, key, fromMinute, toMinute, rows)) != SQLITE_DONE)
        return failed(rc);
    QList<HistoryPoint> recent;
    recent.reserve(rows.size());
    for (const HistoryPoint& row : std::as_const(rows))
        if (row.time >= from && row.time <= to)
            recent.append(row);
    std::stable_sort(recent.begin(), recent.end(),
                     [](const HistoryPoint& a, const HistoryPoint& b) { return a.time < b.time; });
    if (!recent.isEmpty()) {
        const bool inOrder =
            points.isEmpty() || FloorDiv(recent.first().time, 60) > FloorDiv(points.last().time, 60);
        points.append(recent);
        if (!inOrder)
            std::stable_sort(points.begin(), points.end(),
                             [](const HistoryPoint& a, const HistoryPoint& b) { return a.time < b.time; });
        QList<HistoryPoint> one;
        one.reserve(points.size());
        for (const HistoryPoint& p : std::as_const(points)) {
            if (!one.isEmpty() && FloorDiv(one.last().time, 60) == FloorDiv(p.time, 60))
                one.last() = p;
            else
                one.append(p);
        }
        points = std::move(one);
    }
    return true;
}

bool PriceHistory::ReadCurrencies(QHash<QString, QString>& currencies) {
    errorText.clear();
    currencies.clear();
    Connection c(path, true);
    bool exists = false;
    if (!OpenForReading(c, path, errorText, exists))
        return !exists;
    sqlite3* db = ReadingHandle(c, errorText);
    if (!db)
        return false;
    if (const int rc = ReadCurrencyTable(db, currencies); rc != SQLITE_OK) {
        errorText = Reason(rc & 0xff);
        currencies.clear();
        return false;
    }
    return true;
}

namespace {

// The symbols as a JSON array of texts, for json_each.
QByteArray JsonArrayOf(const QStringList& symbols) {
    QByteArray out("[");
    for (const QString& symbol : symbols) {
        if (out.size() > 1)
            out += ',';
        out += '"';
        for (const char c : symbol.toUtf8()) {
            if (c == '"' || c == '\\')
                out += '\\';
            if (static_cast<unsigned char>(c) < 0x20) {
                out += "\\u00";
                out += "0123456789abcdef"[(c >> 4) & 0xf];
                out += "0123456789abcdef"[c & 0xf];
                continue;
            }
            out += c;
        }
        out += '"';
    }
    out += ']';
    return out;
}

QString Utf8At(sqlite3_stmt* s, int column) {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, column)),
                             sqlite3_column_bytes(s, column));
}

// Adds a point to a series that is in time order, a later one of the same minute standing for it.
void AddInMinute(QList<HistoryPoint>& series, const HistoryPoint& p) {
    if (!series.isEmpty() && FloorDiv(series.last().time, 60) == FloorDiv(p.time, 60)) {
        if (p.time >= series.last().time)
            series.last() = p;
    } else {
        series.append(p);
    }
}

} // namespace

bool PriceHistory::ReadNewest(const QStringList& symbols, qint64 seconds,
                              QHash<QString, QList<HistoryPoint>>& out, std::optional<qint64> dayOffset) {
    errorText.clear();
    out.clear();
    Connection c(path, true);
    bool exists = false;
    if (!OpenForReading(c, path, errorText, exists))
        return !exists;
    sqlite3* db = ReadingHandle(c, errorText);
    if (!db)
        return false;
    const QSet<QString> wanted(symbols.cbegin(), symbols.cend());
    // The appended points first (at most a batch of them): one pass in the
    // order they were written, kept for the securities asked for.
    QHash<QString, QList<HistoryPoint>> recent;
    int rc = EachRow(
        db,
        "SELECT s.symbol, r.minute * 60 + r.second, r.price FROM recent AS r JOIN securities AS s ON s.id = "
        "r.id "
        "ORDER BY r.run, r.id, r.minute",
        [](sqlite3_stmt*) { return SQLITE_OK; },
        [&](sqlite3_stmt* s) {
            const QString symbol = Utf8At(s, 0);
            if (wanted.contains(symbol))
                recent[symbol].append({sqlite3_column_int64(s, 1), sqlite3_column_double(s, 2)});
        });
    if (rc != SQLITE_DONE) {
        errorText = Reason(rc & 0xff);
        return false;
    }
    // Then each security's newest minutes of points, found by its key: the
    // range starts at its newest minute there, or at its newest appended one.
    const QByteArray list = JsonArrayOf(symbols);
    const qint64 minutes = seconds / 60 + 1;
    // From the day's midnight by the offset, an hour early for a change of the clock's offset.
    sqlite3_stmt* s = nullptr;
    rc = sqlite3_prepare_v2(
        db,
        dayOffset
            ? "SELECT j.value, p.minute * 60 + p.second, p.price FROM json_each(?1) AS j "
              "JOIN securities AS k ON k.symbol = j.value JOIN points AS p ON p.id = k.id AND p.minute >= "
              "(SELECT ((max(q.minute) * 60 + ?3) / 86400 * 86400 - ?3 - 3600) / 60 FROM points AS q "
              "WHERE q.id = k.id) ORDER BY j.id, p.minute"
            : "SELECT j.value, p.minute * 60 + p.second, p.price FROM json_each(?1) AS j "
              "JOIN securities AS k ON k.symbol = j.value JOIN points AS p ON p.id = k.id AND p.minute >= "
              "(SELECT max(q.minute) FROM points AS q WHERE q.id = k.id) - ?2 ORDER BY j.id, p.minute",
        -1, &s, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_bind_text(s, 1, list.constData(), int(list.size()), SQLITE_STATIC);
    if (rc == SQLITE_OK)
        rc = sqlite3_bind_int64(s, 2, minutes);
    if (rc == SQLITE_OK && dayOffset)
        rc = sqlite3_bind_int64(s, 3, *dayOffset);
    QString current;
    QList<HistoryPoint>* series = nullptr;
    while (rc == SQLITE_OK && (rc = sqlite3_step(s)) == SQLITE_ROW) {
        rc = SQLITE_OK;
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        const int bytes = sqlite3_column_bytes(s, 0);
        if (!series || current.size() != bytes || current != QLatin1StringView(text, bytes)) {
            current = QString::fromUtf8(text, bytes);
            series = &out[current];
        }
        series->append({sqlite3_column_int64(s, 1), sqlite3_column_double(s, 2)});
    }
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE) {
        errorText = Reason(rc & 0xff);
        out.clear();
        return false;
    }
    // Both merged by minute, then cut to the time before each newest point.
    for (auto it = recent.begin(); it != recent.end(); ++it) {
        QList<HistoryPoint>& merged = out[it.key()];
        QList<HistoryPoint> added = std::move(it.value());
        std::stable_sort(added.begin(), added.end(),
                         [](const HistoryPoint& a, const HistoryPoint& b) { return a.time < b.time; });
        if (merged.isEmpty() || added.first().time / 60 > merged.last().time / 60) {
            for (const HistoryPoint& p : std::as_const(added))
                AddInMinute(merged, p);
        } else {
            QList<HistoryPoint> all = merged + added;
            std::stable_sort(all.begin(), all.end(),
                             [](const HistoryPoint& a, const HistoryPoint& b) { return a.time < b.time; });
            merged.clear();
            for (const HistoryPoint& p : std::as_const(all))
                AddInMinute(merged, p);
        }
    }
    for (auto it = out.begin(); it != out.end(); ++it) {
        QList<HistoryPoint>& points = it.value();
        const qint64 oldest = points.last().time - seconds;
        const auto first = std::find_if(points.cbegin(), points.cend(),
                                        [oldest](const HistoryPoint& p) { return p.time >= oldest; });
        if (first != points.cbegin())
            points.remove(0, first - points.cbegin());
    }
    return true;
}

bool PriceHistory::Oldest(const QString& symbol, qint64& time) {
    errorText.clear();
    Connection c(path, true);
    bool exists = false;
    if (!OpenForReading(c, path, errorText, exists))
        return false;
    sqlite3* db = ReadingHandle(c, errorText);
    if (!db)
        return false;
    SecurityKey key;
    int rc = key.Find(db, symbol);
    std::optional<HistoryPoint> oldest;
    if (rc == SQLITE_DONE && key)
        rc = EndPointOf(db, key, false, oldest);
    if (rc != SQLITE_DONE) {
        errorText = Reason(rc & 0xff);
        return false;
    }
    if (oldest)
        time = oldest->time;
    return oldest.has_value();
}

bool PriceHistory::Latest(const QString& symbol, HistoryQuote& quote) {
    errorText.clear();
    Connection c(path, true);
    bool exists = false;
    if (!OpenForReading(c, path, errorText, exists))
        return false;
    sqlite3* db = ReadingHandle(c, errorText);
    if (!db)
        return false;
    SecurityKey key;
    int rc = key.Find(db, symbol);
    std::optional<HistoryPoint> newest;
    if (rc == SQLITE_DONE && key)
        rc = EndPointOf(db, key, true, newest);
    // The previous close of the newest fetch, kept in the security's row (none after a newer close filled
    // in).
    double previousClose = HistoryQuote::NoNumber;
    if (rc == SQLITE_DONE && newest)
        rc = EachRow(
            db, "SELECT previous_close FROM securities WHERE id = ?1",
            [&](sqlite3_stmt* s) { return key.Bind(s, 1); },
            [&](sqlite3_stmt* s) { previousClose = NumberAt(s, 0); });
    if (rc != SQLITE_DONE) {
        errorText = Reason(rc & 0xff);
        return false;
    }
    if (!newest)
        return false;
    quote = HistoryQuote();
    quote.symbol = symbol;
    quote.time = newest->time;
    quote.price = newest->price;
    quote.previousClose = previousClose;
    return true;
}

bool PriceHistory::Symbols(QStringList& symbols) {
    errorText.clear();
    symbols.clear();
    Connection c(path, true);
    bool exists = false;
    if (!OpenForReading(c, path, errorText, exists))
        return !exists;
    sqlite3* db = ReadingHandle(c, errorText);
    if (!db)
        return false;
    const int rc = EachRow(
        db,
        "SELECT symbol FROM securities AS k WHERE EXISTS (SELECT 1 FROM points AS p WHERE p.id = k.id) "
        "OR k.id IN (SELECT id FROM recent)",
        [](sqlite3_stmt*) { return SQLITE_OK; }, [&](sqlite3_stmt* s) { symbols.append(Utf8At(s, 0)); });
    if (rc != SQLITE_DONE) {
        errorText = Reason(rc & 0xff);
        symbols.clear();
        return false;
    }
    symbols.sort();
    return true;
}
