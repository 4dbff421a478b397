/*
 * Keeps a short price series per symbol, with a cache of each symbol's last trading day, all under
 * one mutex. LastTradingDay fills the cache; Add and Load drop the entries of the symbols they
 * change. The series belong to one file at a time, so UsePath empties both maps when another path
 * arrives. Keep and TradingDay rely on points in ascending time.
 */
#include "history/RecentPrices.h"

#include "history/PriceHistory.h"

#include <QDateTime>
#include <QMutexLocker>
#include <algorithm>
#include <cmath>

RecentPrices& RecentPrices::Instance() {
    static RecentPrices prices;
    return prices;
}

void RecentPrices::UsePath(const QString& path) {
    if (path != currentPath) {
        bySymbol.clear();
        lastDays.clear();
        currentPath = path;
    }
}

void RecentPrices::Keep(QList<HistoryPoint>& points) const {
    if (points.isEmpty())
        return;
    // Counted from the newest point, not from the clock, so a series that was not updated for
    // weeks keeps its last days. That point itself meets the condition, so the list never becomes
    // empty here.
    const qint64 oldest = points.last().time - KeptSeconds;
    const auto first = std::find_if(points.begin(), points.end(),
                                    [oldest](const HistoryPoint& p) { return p.time >= oldest; });
    points.erase(points.begin(), first);
}

void RecentPrices::Add(const QString& path, const QList<HistoryQuote>& written) {
    QMutexLocker lock(&mutex);
    UsePath(path);
    for (const HistoryQuote& q : written) {
        // Written as a negation so that NaN is skipped along with 0 and negative prices.
        if (!(q.price > 0) || !std::isfinite(q.price))
            continue;
        lastDays.remove(q.symbol);
        // Times 120 and 179 share minute 2, so the later replaces the earlier; 180 begins minute 3
        // and is appended. A quote older than the last point is ignored, which keeps the series
        // ascending.
        QList<HistoryPoint>& points = bySymbol[q.symbol];
        // As in the file: a later fetch in the same minute replaces the earlier.
        if (!points.isEmpty() && points.last().time / 60 == q.time / 60 && q.time >= points.last().time)
            points.last() = {q.time, q.price};
        else if (points.isEmpty() || q.time > points.last().time)
            points.append({q.time, q.price});
        Keep(points);
    }
}

void RecentPrices::Load(const QString& path, const QStringList& symbols) {
    PriceHistory history(path);
    QHash<QString, QList<HistoryPoint>> loaded;
    for (const QString& symbol : symbols) {
        HistoryQuote latest;
        // A symbol that cannot be read keeps the points it has in memory, as long as the path is
        // the same.
        if (!history.Latest(symbol, latest))
            continue;
        QList<HistoryPoint> points;
        if (history.Read(symbol, latest.time - KeptSeconds, latest.time, points))
            loaded.insert(symbol, points);
    }
    QMutexLocker lock(&mutex);
    UsePath(path);
    for (auto it = loaded.cbegin(); it != loaded.cend(); ++it) {
        lastDays.remove(it.key());
        bySymbol.insert(it.key(), it.value());
    }
}

QList<HistoryPoint> RecentPrices::LastTradingDay(const QString& symbol) {
    // Each refill of the list asks for every security: the day is worked out
    // (a local date per point) once per change of its points, not per refill.
    QMutexLocker lock(&mutex);
    if (const auto day = lastDays.constFind(symbol); day != lastDays.cend())
        return day.value();
    const auto points = bySymbol.constFind(symbol);
    if (points == bySymbol.cend())
        return {};
    QList<HistoryPoint> day = TradingDay(points.value());
    // The key is a deep copy, so the cache does not hold on to the caller's text buffer.
    lastDays.insert(QString(symbol.constData(), symbol.size()), day);
    return day;
}

void RecentPrices::Clear() {
    QMutexLocker lock(&mutex);
    bySymbol.clear();
    lastDays.clear();
    currentPath.clear();
}

QList<HistoryPoint> RecentPrices::TradingDay(const QList<HistoryPoint>& points) {
    if (points.isEmpty())
        return {};
    // With prices 10, 11, 11, 11 the index goes from 3 back to 1, the point where the price last
    // moved.
    qsizetype moved = points.size() - 1;
    while (moved > 0 && points[moved].price == points[moved - 1].price)
        --moved;
    if (moved == 0)
        moved = points.size() - 1; // no move at all
    const QDate day = QDateTime::fromSecsSinceEpoch(points[moved].time).date();
    QList<HistoryPoint> out;
    for (const HistoryPoint& p : points)
        if (QDateTime::fromSecsSinceEpoch(p.time).date() == day)
            out.append(p);
    return out;
}
