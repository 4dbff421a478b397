/*
 * Supplies a list column whose value is a series of prices and whose painter draws it as a line.
 * The value function fetches the points by symbol and decides falling; the paint function unpacks
 * the QVariant and calls Paint. Paint scales each series to its own lowest and highest price, so
 * the heights of two rows cannot be compared.
 */
#include "Sparkline.h"

#include "QuoteListView.h"
#include "history/RecentPrices.h"
#include "model/QuoteEntry.h"

#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <algorithm>

QuoteColumn Sparkline::Column() {
    QuoteColumn c;
    c.id = QStringLiteral("history");
    c.header = QStringLiteral("Verlauf");
    c.startWidth = 60;
    c.optional = true;
    c.value = [](const QuoteEntry& e) {
        SparklineSeries series;
        series.points = RecentPrices::Instance().LastTradingDay(e.symbol);
        if (series.points.size() < 2)
            return QVariant();
        // The day's change as the list shows it; without one, the day's own course.
        const QString change = e.Quote().change.trimmed();
        // A change of -0,35 is falling, +1,20 is not; with no change given, a course from 101 to
        // 99 is falling, and an equal one is not.
        series.falling = change.isEmpty() ? series.points.last().price < series.points.first().price
                                          : change.startsWith(QLatin1Char('-'));
        return QVariant::fromValue(series);
    };
    c.paint = [](QPainter& painter, const QRect& cell, const QVariant& value,
                 const QuoteColumn::PaintState& state) {
        // The empty QVariant of a series that is too short fails this test, and the cell stays
        // blank.
        if (value.canConvert<SparklineSeries>())
            Paint(painter, cell, value.value<SparklineSeries>(), state);
    };
    return c;
}

void Sparkline::Paint(QPainter& painter, const QRect& cell, const SparklineSeries& series,
                      const QuoteColumn::PaintState& state) {
    const QList<HistoryPoint>& points = series.points;
    // A cell 60 wide leaves 54 for the line.
    const QRectF area = QRectF(cell).adjusted(3, 3, -3, -3);
    if (points.size() < 2 || area.width() < 2 || area.height() < 2)
        return;
    const auto [lowest, highest] =
        std::minmax_element(points.begin(), points.end(),
                            [](const HistoryPoint& a, const HistoryPoint& b) { return a.price < b.price; });
    const double low = lowest->price, high = highest->price;
    const double first = double(points.first().time), span = double(points.last().time) - first;
    QPainterPath path;
    // A point at 1050 between times 1000 and 1100 lies at half the width. Prices are measured up
    // from the bottom, as y grows downwards. Equal times or prices would divide by zero and use
    // the middle instead.
    for (qsizetype i = 0; i < points.size(); ++i) {
        const double x =
            area.left() + (span > 0 ? (double(points[i].time) - first) / span : 0.5) * area.width();
        // A day without any move lies in the middle.
        const double y = high > low ? area.bottom() - (points[i].price - low) / (high - low) * area.height()
                                    : area.center().y();
        if (i == 0)
            path.moveTo(x, y);
        else
            path.lineTo(x, y);
    }
    const QColor colour =
        QuoteListView::SignedColour(series.falling ? QStringLiteral("-") : QStringLiteral("+"));
    // Keeps pen, opacity and render hint from reaching the cells painted next.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (state.greyed)
        painter.setOpacity(0.5);
    painter.setPen(QPen(colour, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}
