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

double NumberOf(const QVariant& value) {
    return value.isNull() ? HistoryQuote::NoNumber : value.toDouble();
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

constexpr int ColumnsPerRow = 7;
// Rows per INSERT: one statement's step for many rows costs less than a step each.
constexpr int RowsPerInsert = 64;

// Binds a quote as the row-th row of an INSERT into recent.
int BindRow(sqlite3_stmt* insert, int row, const HistoryQuote& quote, QByteArray& buffer) {
    const int c = row * ColumnsPerRow;
    int rc = BindSymbol(insert, c + 1, quote.symbol, buffer);
    if (rc == SQLITE_OK)
        rc = sqlite3_bind_int64(insert, c + 2, quote.time);
    if (rc == SQLITE_OK)
        rc = sqlite3_bind_double(insert, c + 3, quote.price);
    if (rc == SQLITE_OK)
        rc = BindNumber(insert, c + 4, quote.change);
    if (rc == SQLITE_OK)
        rc = BindNumber(insert, c + 5, quote.high);
    if (rc == SQLITE_OK)
        rc = BindNumber(insert, c + 6, quote.low);
    if (rc == SQLITE_OK)
        rc = BindNumber(insert, c + 7, quote.previousClose);
    return rc;
}

// An INSERT of rows rows into recent, or nullptr (rc tells why).
sqlite3_stmt* PrepareInsert(sqlite3* db, int rows, int& rc) {
    QByteArray sql("INSERT INTO recent(symbol, time, price, change, high, low, previous_close) VALUES");
    for (int r = 0; r < rows; ++r)
        sql += r == 0 ? "(?, ?, ?, ?, ?, ?, ?)" : ", (?, ?, ?, ?, ?, ?, ?)";
    sqlite3_stmt* insert = nullptr;
    rc = sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &insert, nullptr);
    return insert;
}

// Appends the quotes with a price to recent through SQLite's own calls: Qt
// SQL's binding costs more than the insert itself for thousands of rows.
// SQLITE_OK, or the code of the failure.
int AppendQuotes(sqlite3* db, const QList<HistoryQuote>& quotes) {
    QList<const HistoryQuote*> rows;
    rows.reserve(quotes.size());
    for (const HistoryQuote& quote : quotes)
        if (quote.price > 0 && std::isfinite(quote.price) && !quote.symbol.isEmpty() && quote.time >= 0)
            rows.append(&quote);
    int rc = SQLITE_OK;
    sqlite3_stmt* many = rows.size() >= RowsPerInsert ? PrepareInsert(db, RowsPerInsert, rc) : nullptr;
    sqlite3_stmt* one = rc == SQLITE_OK ? PrepareInsert(db, 1, rc) : nullptr;
    QByteArray buffers[RowsPerInsert];
    for (qsizetype next = 0; rc == SQLITE_OK && next < rows.size();) {
        const bool whole = rows.size() - next >= RowsPerInsert;
        sqlite3_stmt* insert = whole ? many : one;
        const int count = whole ? RowsPerInsert : 1;
        for (int r = 0; rc == SQLITE_OK && r < count; ++r)
            rc = BindRow(insert, r, *rows[next + r], buffers[r]);
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(insert);
            rc = rc == SQLITE_DONE ? sqlite3_reset(insert) : sqlite3_errcode(db);
        }
        next += count;
    }
    sqlite3_finalize(many);
    sqlite3_finalize(one);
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
                    std::optional<QHash<QString, QString>>& known) {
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
        if (!s &&
            (rc = sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO securities(symbol, currency) VALUES(?, ?)",
                                     -1, &s, nullptr)) != SQLITE_OK)
            break;
        QByteArray symbolBytes = quote.symbol.toUtf8(), currencyBytes = quote.currency.toUtf8();
        rc = sqlite3_bind_text(s, 1, symbolBytes.constData(), int(symbolBytes.size()), SQLITE_STATIC);
        if (rc == SQLITE_OK)
            rc = sqlite3_bind_text(s, 2, currencyBytes.constData(), int(currencyBytes.size()), SQLITE_STATIC);
        if (rc == SQLITE_OK)
            rc = sqlite3_step(s) == SQLITE_DONE ? sqlite3_reset(s) : sqlite3_errcode(db);
        if (rc != SQLITE_OK)
            break;
        known->insert(quote.symbol, quote.currency);
    }
    sqlite3_finalize(s);
    // A failed transaction is rolled back: what the file holds is read again.
    if (rc != SQLITE_OK)
        known.reset();
    return rc;
}

// Prepares, binds and runs one statement; on failure q.lastError() tells why.
bool Run(QSqlQuery& q, const QString& sql, std::initializer_list<QVariant> values) {
    if (!q.prepare(sql))
        return false;
    for (const QVariant& v : values)
        q.addBindValue(v);
    return q.exec();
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
    {"points",
     {{"symbol", "TEXT"},
      {"minute", "INTEGER"},
      {"time", "INTEGER"},
      {"price", "REAL"},
      {"change", "REAL"},
      {"high", "REAL"},
      {"low", "REAL"},
      {"previous_close", "REAL"}}},
    {"recent",
     {{"symbol", "TEXT"},
      {"time", "INTEGER"},
      {"price", "REAL"},
      {"change", "REAL"},
      {"high", "REAL"},
      {"low", "REAL"},
      {"previous_close", "REAL"}}},
    {"thinning",
     {{"through_day", "INTEGER"},
      {"trusted_time", "INTEGER"},
      {"streak_first", "INTEGER"},
      {"streak_last", "INTEGER"}}},
    {"securities", {{"symbol", "TEXT"}, {"currency", "TEXT"}}},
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

int PriceHistory::FillIn(sqlite3* db, const FillRequest& fill, qint64 now) {
    // The days that have points already: the program's own are never
    // replaced, and a day filled before is not filled again.
    QSet<qint64> days;
    QByteArray symbolBytes;
    for (const char* sql : {"SELECT DISTINCT minute / 1440 FROM points WHERE symbol = ?",
                            "SELECT DISTINCT time / 86400 FROM recent WHERE symbol = ?"}) {
        sqlite3_stmt* s = nullptr;
        int rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
        if (rc == SQLITE_OK)
            rc = BindSymbol(s, 1, fill.symbol, symbolBytes);
        while (rc == SQLITE_OK && (rc = sqlite3_step(s)) == SQLITE_ROW) {
            days.insert(sqlite3_column_int64(s, 0));
            rc = SQLITE_OK;
        }
        sqlite3_finalize(s);
        if (rc != SQLITE_DONE && rc != SQLITE_OK)
            return rc;
    }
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
    int rc =
        sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO points(symbol, minute, time, price) VALUES(?, ?, ?, ?)",
                           -1, &insert, nullptr);
    for (auto it = byDay.cbegin(); rc == SQLITE_OK && it != byDay.cend(); ++it) {
        rc = BindSymbol(insert, 1, fill.symbol, symbolBytes);
        if (rc == SQLITE_OK)
            rc = sqlite3_bind_int64(insert, 2, FloorDiv(it->time, 60));
        if (rc == SQLITE_OK)
            rc = sqlite3_bind_int64(insert, 3, it->time);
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
    if (const int rc = AppendQuotes(handle, quotes); rc != SQLITE_OK)
        return failed(rc);
    if (const int rc = StoreCurrencies(handle, quotes, w.currencies); rc != SQLITE_OK)
        return failed(rc);
    if (const int rc = JudgeClock(w, handle, quotes, now); rc != SQLITE_OK)
        return failed(rc);
    if (fill) {
        if (const int rc = FillIn(handle, *fill, now); rc != SQLITE_OK)
            return failed(rc);
    }

    if (!c.db.commit())
        return rollback(c.db.lastError());
    w.schemaCurrent = true;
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

} // namespace

namespace {

bool NoSuchTable(const QSqlError& error) {
    return Code(error) == 1 && error.databaseText().contains(QLatin1String("no such table"));
}

// Runs a query of one table; a table that is not there (a file started but
// never written, or one of an older version) reads as no rows.
bool Query(QSqlQuery& q, const QString& sql, std::initializer_list<QVariant> values, bool& found) {
    found = Run(q, sql, values);
    return found || NoSuchTable(q.lastError());
}

} // namespace

namespace {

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

} // namespace

bool PriceHistory::Read(const QString& symbol, qint64 from, qint64 to, QList<HistoryPoint>& points) {
    errorText.clear();
    points.clear();
    Connection c(path, true);
    bool exists = false;
    if (!OpenForReading(c, path, errorText, exists))
        return !exists;
    sqlite3* db = HandleOf(c.db);
    if (!db) {
        errorText = QStringLiteral("der SQLite-Treiber fehlt");
        return false;
    }
    QByteArray symbolBytes;
    auto failed = [&](int rc) {
        errorText = Reason(rc & 0xff);
        points.clear();
        return false;
    };
    int rc = EachRow(
        db, "SELECT time, price FROM points WHERE symbol = ? AND minute >= ? AND minute <= ? ORDER BY minute",
        [&](sqlite3_stmt* s) {
            int r = BindSymbol(s, 1, symbol, symbolBytes);
            if (r == SQLITE_OK)
                r = sqlite3_bind_int64(s, 2, FloorDiv(from, 60));
            if (r == SQLITE_OK)
                r = sqlite3_bind_int64(s, 3, FloorDiv(to, 60));
            return r;
        },
        [&](sqlite3_stmt* s) {
            const qint64 time = sqlite3_column_int64(s, 0);
            if (time >= from && time <= to)
                points.append(HistoryPoint{time, sqlite3_column_double(s, 1)});
        });
    if (rc != SQLITE_DONE)
        return failed(rc);
    // The points not yet moved over, newer as a rule: merged in by minute,
    // the later fetch of a minute standing for it.
    QList<HistoryPoint> recent;
    rc = EachRow(
        db, "SELECT time, price FROM recent WHERE symbol = ? AND time >= ? AND time <= ? ORDER BY time",
        [&](sqlite3_stmt* s) {
            int r = BindSymbol(s, 1, symbol, symbolBytes);
            if (r == SQLITE_OK)
                r = sqlite3_bind_int64(s, 2, from);
            if (r == SQLITE_OK)
                r = sqlite3_bind_int64(s, 3, to);
            return r;
        },
        [&](sqlite3_stmt* s) {
            recent.append(HistoryPoint{sqlite3_column_int64(s, 0), sqlite3_column_double(s, 1)});
        });
    if (rc != SQLITE_DONE)
        return failed(rc);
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
    sqlite3* db = HandleOf(c.db);
    if (!db) {
        errorText = QStringLiteral("der SQLite-Treiber fehlt");
        return false;
    }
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
    sqlite3* db = HandleOf(c.db);
    if (!db) {
        errorText = QStringLiteral("der SQLite-Treiber fehlt");
        return false;
    }
    const QSet<QString> wanted(symbols.cbegin(), symbols.cend());
    // The appended points first (at most a batch of them, in no order of
    // security): one scan, kept for the securities asked for.
    QHash<QString, QList<HistoryPoint>> recent;
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT symbol, time, price FROM recent ORDER BY rowid", -1, &s, nullptr);
    while (rc == SQLITE_OK && (rc = sqlite3_step(s)) == SQLITE_ROW) {
        rc = SQLITE_OK;
        const QString symbol = Utf8At(s, 0);
        if (wanted.contains(symbol))
            recent[symbol].append({sqlite3_column_int64(s, 1), sqlite3_column_double(s, 2)});
    }
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE &&
        !(rc == SQLITE_ERROR && !sqlite3_table_column_metadata(db, nullptr, "recent", nullptr, nullptr,
                                                               nullptr, nullptr, nullptr, nullptr))) {
        errorText = Reason(rc & 0xff);
        return false;
    }
    // Then each security's newest minutes of points, found by its key: the
    // range starts at its newest minute there, or at its newest appended one.
    const QByteArray list = JsonArrayOf(symbols);
    const qint64 minutes = seconds / 60 + 1;
    // From the day's midnight by the offset, an hour early for a change of the clock's offset.
    rc = sqlite3_prepare_v2(
        db,
        dayOffset
            ? "SELECT j.value, p.time, p.price FROM json_each(?1) AS j JOIN points AS p "
              "ON p.symbol = j.value AND p.minute >= (SELECT ((max(q.minute) * 60 + ?3) / 86400 * 86400 - ?3 "
              "- 3600) / 60 FROM points AS q WHERE q.symbol = j.value) ORDER BY j.id, p.minute"
            : "SELECT j.value, p.time, p.price FROM json_each(?1) AS j JOIN points AS p "
              "ON p.symbol = j.value AND p.minute >= (SELECT max(q.minute) FROM points AS q "
              "WHERE q.symbol = j.value) - ?2 ORDER BY j.id, p.minute",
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
    const bool noPoints =
        rc == SQLITE_ERROR && sqlite3_table_column_metadata(db, nullptr, "points", nullptr, nullptr, nullptr,
                                                            nullptr, nullptr, nullptr) != SQLITE_OK;
    if (rc != SQLITE_DONE && !noPoints) {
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
    QSqlQuery q(c.db);
    q.setForwardOnly(true);
    bool any = false;
    for (const char* sql : {"SELECT time FROM points WHERE symbol = ? ORDER BY symbol, minute LIMIT 1",
                            "SELECT min(time) FROM recent WHERE symbol = ?"}) {
        bool found = false;
        if (!Query(q, QString::fromLatin1(sql), {symbol}, found)) {
            errorText = Reason(Code(q.lastError()));
            return false;
        }
        if (found && q.next() && !q.value(0).isNull()) {
            const qint64 t = q.value(0).toLongLong();
            time = any ? std::min(time, t) : t;
            any = true;
        }
        q.finish();
    }
    return any;
}

bool PriceHistory::Latest(const QString& symbol, HistoryQuote& quote) {
    errorText.clear();
    Connection c(path, true);
    bool exists = false;
    if (!OpenForReading(c, path, errorText, exists))
        return false;
    QSqlQuery q(c.db);
    q.setForwardOnly(true);
    bool any = false;
    // Points by its key; recent (no index, at most MergeRows rows) by a scan.
    static const char* const newest[] = {
        "SELECT time, price, change, high, low, previous_close FROM points WHERE symbol = ? "
        "ORDER BY symbol DESC, minute DESC LIMIT 1",
        "SELECT time, price, change, high, low, previous_close FROM recent WHERE symbol = ? "
        "ORDER BY symbol DESC, time DESC LIMIT 1",
    };
    for (const char* sql : newest) {
        bool found = false;
        if (!Query(q, QString::fromLatin1(sql), {symbol}, found)) {
            errorText = Reason(Code(q.lastError()));
            return false;
        }
        if (!found || !q.next())
            continue;
        const qint64 time = q.value(0).toLongLong();
        if (any && time < quote.time)
            continue;
        any = true;
        quote.symbol = symbol;
        quote.time = time;
        quote.price = q.value(1).toDouble();
        quote.change = NumberOf(q.value(2));
        quote.high = NumberOf(q.value(3));
        quote.low = NumberOf(q.value(4));
        quote.previousClose = NumberOf(q.value(5));
        q.finish();
    }
    return any;
}

bool PriceHistory::Symbols(QStringList& symbols) {
    errorText.clear();
    symbols.clear();
    Connection c(path, true);
    bool exists = false;
    if (!OpenForReading(c, path, errorText, exists))
        return !exists;
    QSqlQuery q(c.db);
    q.setForwardOnly(true);
    for (const char* table : {"points", "recent"}) {
        bool found = false;
        if (!Query(q, QStringLiteral("SELECT DISTINCT symbol FROM %1").arg(QLatin1String(table)), {},
                   found)) {
            errorText = Reason(Code(q.lastError()));
            return false;
        }
        while (found && q.next())
            symbols.append(q.value(0).toString());
        q.finish();
    }
    symbols.sort();
    symbols.removeDuplicates();
    return true;
}
