#pragma once
#include "history/HistoryPoint.h"
#include "history/HistoryQuote.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

// The last few days of prices per security in memory, for the small charts in
// the list: the window reads them while it fills its rows, so they must never
// need the database. The history's writer adds what it wrote; at start the
// window has them loaded from the file on a worker thread.
//
// Thread-safe; every call holds the object's own lock only briefly (Load reads
// the file without it).
class RecentPrices {
public:
    // Points older than this before a security's newest one are dropped.
    static constexpr qint64 KeptSeconds = 5 * 86400;
    // What Load reads first: a day before each security's newest point.
    static constexpr qint64 LoadedSeconds = 25 * 3600;

    static RecentPrices& Instance();

    // What a run has just written to the file at path.
    void Add(const QString& path, const QList<HistoryQuote>& written);
    // One price of a run (its time, the price as a number), under the lock
    // that AddMany holds.
    struct Price {
        QStringView symbol;
        qint64 time;
        double price;
    };
    void AddMany(const QString& path, const QList<Price>& prices);
    // Reads the recent points of the symbols from the file at path, replacing
    // what is kept of them. Blocks for the reading: not on the GUI thread.
    void Load(const QString& path, const QStringList& symbols);
    // The points of the symbol's last trading day, oldest first (see TradingDay).
    QList<HistoryPoint> LastTradingDay(const QString& symbol);
    void Clear();

    // The last trading day of a series (oldest first): the local calendar day
    // of the newest point whose price differs from the one before, so that the
    // fetches of a weekend or a holiday, which repeat the last price, do not
    // hide the last day that moved. Without any move, the newest point's day.
    static QList<HistoryPoint> TradingDay(const QList<HistoryPoint>& points);

private:
    RecentPrices() = default;
    // The trading day of points when they hold all of it; false when older points might move it.
    static bool DayWithin(const QList<HistoryPoint>& points, QList<HistoryPoint>& day);
    void Keep(QList<HistoryPoint>& points) const;
    void UsePath(const QString& path);                          // with the lock held
    void AddOne(QStringView symbol, qint64 time, double price); // with the lock held

    // A security's points, and their trading day once asked for.
    struct Series {
        QList<HistoryPoint> points;
        QList<HistoryPoint> day;
        bool dayKnown = false;
    };

    QMutex mutex;
    QString currentPath;
    QHash<QString, Series> bySymbol;
};
