#include "history/PriceHistory.h"

#include <QDateTime>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

// SQLite's primary result codes that decide what happens.
constexpr int SqliteBusy = 5;
constexpr int SqliteLocked = 6;
constexpr int SqliteReadOnly = 8;
constexpr int SqliteIoError = 10;
constexpr int SqliteCorrupt = 11;
constexpr int SqliteFull = 13;
constexpr int SqliteCantOpen = 14;
constexpr int SqliteNotADatabase = 26;

constexpr qint64 SecondsPerDay = 86400;
constexpr qint64 MinutesPerDay = 1440;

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
    default:
        return QStringLiteral("SQLite-Fehler %1").arg(code);
    }
}

qint64 FloorDiv(qint64 a, qint64 b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

QVariant Number(double value) {
    return std::isfinite(value) ? QVariant(value) : QVariant();
}

double NumberOf(const QVariant& value) {
    return value.isNull() ? HistoryQuote::NoNumber : value.toDouble();
}

// One connection to the file, for the life of one operation on one thread.
class Connection {
public:
    Connection(const QString& path, bool readOnly) {
        static std::atomic<int> serial{0};
        name = QStringLiteral("tickora-history-%1").arg(serial.fetch_add(1));
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(PriceHistory::BusyTimeoutMs);
        if (readOnly)
            options += QStringLiteral(";QSQLITE_OPEN_READONLY");
        db.setConnectOptions(options);
    }
    ~Connection() {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    QSqlDatabase db;

private:
    QString name;
};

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
    default:
        return false;
    }
}

// Moves the appended points into points: a later fetch in the same minute replaces an earlier one.
bool MergeRecent(QSqlQuery& q) {
    return q.exec(QStringLiteral(
               "INSERT INTO points(symbol, minute, time, price, change, high, low, previous_close) "
               "SELECT symbol, time / 60, time, price, change, high, low, previous_close FROM recent "
               "WHERE true ORDER BY symbol, time ON CONFLICT(symbol, minute) DO UPDATE SET time = "
               "excluded.time, "
               "price = excluded.price, change = excluded.change, high = excluded.high, low = excluded.low, "
               "previous_close = excluded.previous_close WHERE excluded.time >= points.time")) &&
           q.exec(QStringLiteral("DELETE FROM recent"));
}

} // namespace

PriceHistory::PriceHistory(QString path) : path(std::move(path)) {}

QString PriceHistory::DamagedName(const QString& path) {
    const QString base = path + QStringLiteral(".defekt");
    QString name = base;
    for (int n = 2; QFile::exists(name) || QFile::exists(name + QStringLiteral("-wal")); ++n)
        name = base + QLatin1Char('.') + QString::number(n);
    return name;
}

PriceHistory::Result PriceHistory::Store(const QList<HistoryQuote>& quotes, qint64 now) {
    errorText.clear();
    movedAsideTo.clear();
    Attempt attempt = StoreOnce(quotes, now);
    bool movedAside = false;
    if (attempt == Attempt::Damaged) {
        if (!MoveAside())
            return Result::Failed;
        movedAside = true;
        attempt = StoreOnce(quotes, now);
    }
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

PriceHistory::Attempt PriceHistory::StoreOnce(const QList<HistoryQuote>& quotes, qint64 now) {
    Connection c(path, false);
    auto fail = [this](const QSqlError& error) {
        const int code = Code(error);
        errorText = Reason(code);
        if (IsBusy(code))
            return Attempt::Busy;
        return IsDamage(code) ? Attempt::Damaged : Attempt::Error;
    };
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
    if (!q.exec(QStringLiteral("PRAGMA synchronous=NORMAL")))
        return fail(q.lastError());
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
    for (int v = version + 1; v <= SchemaVersion; ++v)
        if (!UpgradeStep(q, v, now))
            return rollback(q.lastError());
    if (version < SchemaVersion && !q.exec(QStringLiteral("PRAGMA user_version=%1").arg(SchemaVersion)))
        return rollback(q.lastError());

    QSqlQuery insert(c.db);
    if (!insert.prepare(
            QStringLiteral("INSERT INTO recent(symbol, time, price, change, high, low, previous_close) "
                           "VALUES(?, ?, ?, ?, ?, ?, ?)")))
        return rollback(insert.lastError());
    for (const HistoryQuote& quote : quotes) {
        if (!(quote.price > 0) || !std::isfinite(quote.price) || quote.symbol.isEmpty() || quote.time < 0)
            continue;
        insert.bindValue(0, quote.symbol);
        insert.bindValue(1, quote.time);
        insert.bindValue(2, quote.price);
        insert.bindValue(3, Number(quote.change));
        insert.bindValue(4, Number(quote.high));
        insert.bindValue(5, Number(quote.low));
        insert.bindValue(6, Number(quote.previousClose));
        if (!insert.exec())
            return rollback(insert.lastError());
    }
    insert.finish();

    // Thinning once per UTC day that leaves the per-minute range: the table
    // is scanned then, not at every run.
    const qint64 cutoffDay = FloorDiv(now, SecondsPerDay) - MinuteDays;
    if (!q.exec(QStringLiteral("SELECT through_day FROM thinning")) || !q.next())
        return rollback(q.lastError());
    const qint64 through = q.value(0).toLongLong();
    q.finish();
    if (!q.exec(QStringLiteral("SELECT count(*) FROM recent")) || !q.next())
        return rollback(q.lastError());
    const qint64 appended = q.value(0).toLongLong();
    q.finish();
    if ((appended >= mergeRows || through < cutoffDay) && !MergeRecent(q))
        return rollback(q.lastError());
    if (through < cutoffDay) {
        // Of each day that has left the per-minute range only its last point stays.
        if (!Run(q,
                 QStringLiteral("DELETE FROM points WHERE minute >= ? AND minute < ? AND minute < "
                                "(SELECT max(p.minute) FROM points AS p WHERE p.symbol = points.symbol "
                                "AND p.minute >= points.minute / 1440 * 1440 "
                                "AND p.minute < points.minute / 1440 * 1440 + 1440)"),
                 {through * MinutesPerDay, cutoffDay * MinutesPerDay}))
            return rollback(q.lastError());
        const qint64 oldest =
            QDateTime::fromSecsSinceEpoch(now, Qt::UTC).addYears(-KeptYears).toSecsSinceEpoch();
        if (!Run(q, QStringLiteral("DELETE FROM points WHERE minute < ?"), {FloorDiv(oldest, 60)}) ||
            !Run(q, QStringLiteral("UPDATE thinning SET through_day = ?"), {cutoffDay}))
            return rollback(q.lastError());
    }
    insert.finish();
    q.finish();
    if (!c.db.commit())
        return rollback(c.db.lastError());
    return Attempt::Done;
}

bool PriceHistory::MoveAside() {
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
    if (!c.db.open()) {
        errorText = Reason(Code(c.db.lastError()));
        return false;
    }
    return true;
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

bool PriceHistory::Read(const QString& symbol, qint64 from, qint64 to, QList<HistoryPoint>& points) {
    errorText.clear();
    points.clear();
    Connection c(path, true);
    bool exists = false;
    if (!OpenForReading(c, path, errorText, exists))
        return !exists;
    QSqlQuery q(c.db);
    q.setForwardOnly(true);
    auto failed = [&] {
        errorText = Reason(Code(q.lastError()));
        points.clear();
        return false;
    };
    bool found = false;
    if (!Query(
            q,
            QStringLiteral("SELECT time, price FROM points WHERE symbol = ? AND minute >= ? AND minute <= ? "
                           "ORDER BY minute"),
            {symbol, FloorDiv(from, 60), FloorDiv(to, 60)}, found))
        return failed();
    while (found && q.next()) {
        const qint64 time = q.value(0).toLongLong();
        if (time >= from && time <= to)
            points.append(HistoryPoint{time, q.value(1).toDouble()});
    }
    if (found && q.lastError().isValid())
        return failed();
    q.finish();
    // The points not yet moved over, newer as a rule: merged in by minute,
    // the later fetch of a minute standing for it.
    if (!Query(q,
               QStringLiteral("SELECT time, price FROM recent WHERE symbol = ? AND time >= ? AND time <= ? "
                              "ORDER BY time"),
               {symbol, from, to}, found))
        return failed();
    QList<HistoryPoint> recent;
    while (found && q.next())
        recent.append(HistoryPoint{q.value(0).toLongLong(), q.value(1).toDouble()});
    if (found && q.lastError().isValid())
        return failed();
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

bool PriceHistory::Latest(const QString& symbol, HistoryQuote& quote) {
    errorText.clear();
    Connection c(path, true);
    bool exists = false;
    if (!OpenForReading(c, path, errorText, exists))
        return false;
    QSqlQuery q(c.db);
    q.setForwardOnly(true);
    bool any = false;
    // Each by its own index: points by minute, recent by time.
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
