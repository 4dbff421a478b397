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

void RecentPrices::AddOne(QStringView symbol, qint64 time, double price) {
    if (!(price > 0) || !std::isfinite(price))
        return;
    // Looked up through the text where it stands; a new key gets a copy of its own.
    auto found = bySymbol.find(QString::fromRawData(symbol.data(), symbol.size()));
    if (found == bySymbol.end())
        found = bySymbol.insert(symbol.toString(), Series{});
    Series& series = found.value();
    series.dayKnown = false;
    QList<HistoryPoint>& points = series.points;
    // As in the file: a later fetch in the same minute replaces the earlier.
    if (!points.isEmpty() && points.last().time / 60 == time / 60 && time >= points.last().time)
        points.last() = {time, price};
    else if (points.isEmpty() || time > points.last().time)
        points.append({time, price});
    // Only the oldest can have aged beyond the kept days.
    if (points.first().time < points.last().time - KeptSeconds)
        Keep(points);
}

void RecentPrices::Add(const QString& path, const QList<HistoryQuote>& written) {
    QMutexLocker lock(&mutex);
    UsePath(path);
    for (const HistoryQuote& q : written)
        AddOne(q.symbol, q.time, q.price);
}

void RecentPrices::AddMany(const QString& path, const QList<Price>& prices) {
    QMutexLocker lock(&mutex);
    UsePath(path);
    for (const Price& p : prices)
        AddOne(p.symbol, p.time, p.price);
}

namespace {

// The local midnight that starts the day of a time.
qint64 DayStart(qint64 time) {
    return QDateTime::fromSecsSinceEpoch(time).date().startOfDay().toSecsSinceEpoch();
}

} // namespace

bool RecentPrices::DayWithin(const QList<HistoryPoint>& points, QList<HistoryPoint>& day) {
    // The newest point that moved, as TradingDay finds it; its whole day must
    // be among the points, and the point before it when that is where the
    // search stopped (the earlier points might move it further back).
    qsizetype moved = points.size() - 1;
    while (moved > 0 && points[moved].price == points[moved - 1].price)
        --moved;
    if (moved == 0 || DayStart(points[moved].time) < points.first().time)
        return false;
    day = TradingDay(points);
    return true;
}

void RecentPrices::Load(const QString& path, const QStringList& symbols) {
    PriceHistory history(path);
    // The last day of each (a local day is at most 25 hours), in one pass;
    // where that does not settle the trading day (a weekend of repeated
    // prices), the kept days of those.
    QHash<QString, QList<HistoryPoint>> newest, loaded;
    // The clock's offset now: a point of another offset (summer time) only
    // makes its security one of those read again below.
    const qint64 offset = QDateTime::currentDateTime().offsetFromUtc();
    if (!history.ReadNewest(symbols, LoadedSeconds, newest, offset))
        return;
    QStringList longer;
    for (auto it = newest.begin(); it != newest.end(); ++it) {
        QList<HistoryPoint> day;
        if (DayWithin(it.value(), day))
            loaded.insert(it.key(), day);
        else
            longer.append(it.key());
    }
    newest.clear();
    if (!longer.isEmpty() && history.ReadNewest(longer, KeptSeconds, newest))
        for (auto it = newest.cbegin(); it != newest.cend(); ++it)
            loaded.insert(it.key(), TradingDay(it.value()));
    QMutexLocker lock(&mutex);
    UsePath(path);
    for (auto it = loaded.cbegin(); it != loaded.cend(); ++it) {
        // The day is what is kept: the list asks for it as it is.
        bySymbol.insert(it.key(), Series{it.value(), it.value(), true});
    }
}

QList<HistoryPoint> RecentPrices::LastTradingDay(const QString& symbol) {
    // Each refill of the list asks for every security: the day is worked out
    // (a local date per point) once per change of its points, not per refill.
    QMutexLocker lock(&mutex);
    const auto found = bySymbol.find(symbol);
    if (found == bySymbol.end())
        return {};
    if (!found->dayKnown) {
        found->day = TradingDay(found->points);
        found->dayKnown = true;
    }
    return found->day;
}

void RecentPrices::Clear() {
    QMutexLocker lock(&mutex);
    bySymbol.clear();
    currentPath.clear();
}

QList<HistoryPoint> RecentPrices::TradingDay(const QList<HistoryPoint>& points) {
    if (points.isEmpty())
        return {};
    qsizetype moved = points.size() - 1;
    while (moved > 0 && points[moved].price == points[moved - 1].price)
        --moved;
    if (moved == 0)
        moved = points.size() - 1; // no move at all
    // The points in the local day of that one: its bounds once, then by time
    // (the points are in time order), not a date for every point.
    const QDate day = QDateTime::fromSecsSinceEpoch(points[moved].time).date();
    const qint64 from = day.startOfDay().toSecsSinceEpoch();
    const qint64 to = day.addDays(1).startOfDay().toSecsSinceEpoch();
    const auto byTime = [](const HistoryPoint& p, qint64 t) { return p.time < t; };
    const auto first = std::lower_bound(points.cbegin(), points.cend(), from, byTime);
    const auto last = std::lower_bound(first, points.cend(), to, byTime);
    if (first == points.cbegin() && last == points.cend())
        return points; // shared, not copied
    return QList<HistoryPoint>(first, last);
}
