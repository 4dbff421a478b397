#include "ChartView.h"

#include "history/RecentPrices.h"

#include <QDateTime>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <climits>
#include <cmath>

const QColor ChartView::PriceColour(0, 90, 170);
const QColor ChartView::PreviousCloseColour(128, 128, 128);
const QColor ChartView::BuyColour(0, 150, 60);
const QColor ChartView::AlertColour(230, 120, 0);

namespace {

constexpr qint64 Day = 86400;
constexpr int Pad = 8;

QLocale German() {
    return QLocale(QLocale::German, QLocale::Germany);
}

QDateTime Local(qint64 time) {
    return QDateTime::fromSecsSinceEpoch(time);
}

} // namespace

ChartView::ChartView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(320, 200);
    setMouseTracking(true); // the readout follows the pointer
}

void ChartView::SetSeries(QList<HistoryPoint> points) {
    all = std::move(points);
    shown = InRange(all, range);
    Layout();
    update();
}

void ChartView::SetMarks(const Marks& m) {
    marks = m;
    Layout();
    update();
}

void ChartView::SetRange(Range r) {
    range = r;
    shown = InRange(all, range);
    Layout();
    update();
}

QList<HistoryPoint> ChartView::InRange(const QList<HistoryPoint>& all, Range range) {
    if (all.isEmpty() || range == Range::All)
        return all;
    if (range == Range::Day) {
        // The trading day is found among the last few days only.
        const qint64 recent = all.last().time - RecentPrices::KeptSeconds;
        const auto from = std::lower_bound(all.begin(), all.end(), recent,
                                           [](const HistoryPoint& p, qint64 t) { return p.time < t; });
        return RecentPrices::TradingDay(QList<HistoryPoint>(from, all.end()));
    }
    const QDateTime newest = Local(all.last().time);
    const QDateTime start = range == Range::Week    ? newest.addDays(-7)
                            : range == Range::Month ? newest.addMonths(-1)
                                                    : newest.addYears(-1);
    const qint64 t = start.toSecsSinceEpoch();
    const auto from = std::lower_bound(all.begin(), all.end(), t,
                                       [](const HistoryPoint& p, qint64 v) { return p.time < v; });
    return QList<HistoryPoint>(from, all.end());
}

QList<double> ChartView::PriceTicks(double low, double high, int wanted, int* decimals) {
    if (!(high > low)) {
        const double pad = low != 0 ? std::abs(low) * 0.01 : 1;
        low -= pad;
        high += pad;
    }
    const double raw = (high - low) / std::max(1, wanted);
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    double step = magnitude;
    for (const double f : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (f * magnitude >= raw) {
            step = f * magnitude;
            break;
        }
    int d = std::max(0, int(-std::floor(std::log10(step) + 1e-9)));
    if (std::abs(step * std::pow(10.0, d) - std::round(step * std::pow(10.0, d))) > 1e-6)
        ++d; // 2,5 steps need one more
    if (decimals)
        *decimals = std::min(d, 6);
    QList<double> ticks;
    for (double v = std::ceil(low / step - 1e-9) * step; v <= high + step * 1e-9; v += step)
        ticks.append(std::abs(v) < step * 1e-9 ? 0.0 : v);
    return ticks;
}

QString ChartView::PriceLabel(double value, int decimals) {
    return German().toString(value, 'f', decimals);
}

QList<qint64> ChartView::TimeTicks(qint64 from, qint64 to, int wanted, QString* format) {
    QList<qint64> ticks;
    if (to <= from)
        to = from + 60;
    const qint64 span = to - from;
    wanted = std::max(1, wanted);
    // Steps within a day, then days, then months and years.
    static const qint64 seconds[] = {60,    300,   600,   900, 1800,    3600,    7200,
                                     10800, 21600, 43200, Day, 2 * Day, 7 * Day, 14 * Day};
    for (const qint64 step : seconds) {
        if (span / step > wanted)
            continue;
        const QDate firstDay = Local(from).date();
        if (step < Day) {
            *format = QStringLiteral("HH:mm");
            for (QDate d = firstDay; d <= Local(to).date(); d = d.addDays(1)) {
                const qint64 midnight = QDateTime(d, QTime(0, 0)).toSecsSinceEpoch();
                for (qint64 t = midnight; t < midnight + Day; t += step)
                    if (t >= from && t <= to)
                        ticks.append(t);
            }
        } else {
            *format = QStringLiteral("dd.MM.");
            QDate d = firstDay;
            if (step == 7 * Day || step == 14 * Day)
                d = d.addDays(1 - d.dayOfWeek()); // Mondays
            for (; d <= Local(to).date(); d = d.addDays(int(step / Day))) {
                const qint64 t = QDateTime(d, QTime(0, 0)).toSecsSinceEpoch();
                if (t >= from && t <= to)
                    ticks.append(t);
            }
        }
        return ticks;
    }
    static const int months[] = {1, 2, 3, 6, 12, 24, 60, 120};
    for (const int step : months) {
        if (span / (step * 30 * Day) > wanted && step != 120)
            continue;
        *format = step < 12 ? QStringLiteral("MM.yyyy") : QStringLiteral("yyyy");
        const QDate start = Local(from).date();
        QDate d(start.year(), 1, 1);
        if (step >= 12)
            d = QDate(start.year() - start.year() % (step / 12), 1, 1);
        for (; d <= Local(to).date(); d = d.addMonths(step)) {
            const qint64 t = QDateTime(d, QTime(0, 0)).toSecsSinceEpoch();
            if (t >= from && t <= to)
                ticks.append(t);
        }
        return ticks;
    }
    return ticks;
}

QList<ChartView::Line> ChartView::MarkLines(const Marks& m) {
    QList<Line> lines;
    const QLocale german = German();
    auto two = [&german](double v) { return german.toString(v, 'f', 2); };
    if (m.previousClose)
        lines.append(
            {*m.previousClose, PreviousCloseColour, QStringLiteral("Vortag ") + two(*m.previousClose)});
    if (m.buyPrice)
        lines.append({*m.buyPrice, BuyColour, QStringLiteral("Kaufkurs ") + two(*m.buyPrice)});
    if (m.alerts.above)
        lines.append(
            {*m.alerts.above, AlertColour, PriceAlert::RuleLabel(AlertRule::Above, *m.alerts.above)});
    if (m.alerts.below)
        lines.append(
            {*m.alerts.below, AlertColour, PriceAlert::RuleLabel(AlertRule::Below, *m.alerts.below)});
    if (m.alerts.percent && m.previousClose && *m.previousClose > 0) {
        const QString label = PriceAlert::RuleLabel(AlertRule::Change, *m.alerts.percent);
        lines.append({*m.previousClose * (1 + *m.alerts.percent / 100), AlertColour, label});
        lines.append({*m.previousClose * (1 - *m.alerts.percent / 100), AlertColour, label});
    }
    return lines;
}

int ChartView::YOf(double price) const {
    return int(std::lround(plot.bottom() - (price - low) / (high - low) * plot.height()));
}

int ChartView::XOf(qint64 time) const {
    return int(std::lround(plot.left() + double(time - first) / double(last - first) * plot.width()));
}

void ChartView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Layout();
}

void ChartView::Layout() {
    low = 0;
    high = 1;
    first = 0;
    last = 1;
    bool any = false;
    auto take = [&](double v) {
        low = any ? std::min(low, v) : v;
        high = any ? std::max(high, v) : v;
        any = true;
    };
    for (const HistoryPoint& p : shown)
        take(p.price);
    if (any) {
        // The scale is the prices': a mark joins it only when it is near them.
        const double span = std::max(high - low, std::abs(high) * 0.01);
        const double nearLow = low - span / 2, nearHigh = high + span / 2;
        for (const Line& l : MarkLines(marks))
            if (l.price >= nearLow && l.price <= nearHigh)
                take(l.price);
        const double pad = high > low ? (high - low) * 0.05 : (low != 0 ? std::abs(low) * 0.01 : 1);
        low -= pad;
        high += pad;
        first = shown.first().time;
        last = shown.last().time;
        if (last <= first) {
            first -= 60;
            last += 60;
        }
    } else {
        low = 0;
        high = 1;
    }
    // Room on the left for the widest price label, below for the times.
    const QFontMetrics fm(font());
    int decimals = 2;
    int labelWidth = fm.horizontalAdvance(QStringLiteral("0,00"));
    for (const double t : PriceTicks(low, high, 6, &decimals))
        labelWidth = std::max(labelWidth, fm.horizontalAdvance(PriceLabel(t, decimals)));
    plot = QRect(QPoint(Pad + labelWidth + Pad, Pad),
                 QPoint(width() - 1 - Pad, height() - 1 - Pad - fm.height() - 4));
}

void ChartView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    const QColor text = palette().color(QPalette::Text);
    if (shown.isEmpty()) {
        painter.setPen(text);
        painter.drawText(rect(), Qt::AlignCenter,
                         QStringLiteral("Für diesen Zeitraum sind keine Kurse gespeichert."));
        return;
    }
    const QRect area = plot;
    const QFontMetrics fm(font());
    QColor grid = text;
    grid.setAlpha(40);

    // The price axis.
    int decimals = 2;
    painter.setPen(text);
    for (const double t : PriceTicks(low, high, 6, &decimals)) {
        const int y = YOf(t);
        if (y < area.top() || y > area.bottom())
            continue;
        painter.setPen(grid);
        painter.drawLine(area.left(), y, area.right(), y);
        painter.setPen(text);
        painter.drawText(QRect(0, y - fm.height() / 2, area.left() - Pad, fm.height()),
                         Qt::AlignRight | Qt::AlignVCenter, PriceLabel(t, decimals));
    }
    // The time axis.
    QString format;
    const int wantedTimes =
        std::max(2, area.width() / (fm.horizontalAdvance(QStringLiteral("00.00.0000")) + 24));
    const QLocale german = German();
    for (const qint64 t : TimeTicks(first, last, wantedTimes, &format)) {
        const int x = XOf(t);
        painter.setPen(grid);
        painter.drawLine(x, area.top(), x, area.bottom());
        painter.setPen(text);
        const QString label = german.toString(Local(t), format);
        const int w = fm.horizontalAdvance(label) + 4;
        // Centred under its tick, but never cut by the window's edge.
        const int labelLeft = std::clamp(x - w / 2, 0, std::max(0, width() - w));
        painter.drawText(QRect(labelLeft, area.bottom() + 4, w, fm.height()), Qt::AlignCenter, label);
    }
    painter.setPen(text);
    painter.drawLine(area.bottomLeft(), area.bottomRight());
    painter.drawLine(area.bottomLeft(), area.topLeft());

    // The marks: thin lines with their names at the right end, the names
    // moved apart where they would cover one another; a mark off the scale
    // is an arrow at the edge it lies beyond, with its name.
    painter.setClipRect(area.adjusted(0, 0, 1, 1));
    const QList<Line> lines = MarkLines(marks);
    QList<int> wanted;
    for (const Line& l : lines) {
        const int y = std::clamp(YOf(l.price), area.top(), area.bottom());
        wanted.append(InScale(l.price) ? y - fm.height() - 1 : y == area.top() ? y + 2 : y - fm.height() - 2);
    }
    const QList<int> tops = LabelTops(wanted, fm.height(), area.top(), area.bottom());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Line& l = lines[i];
        const int w = fm.horizontalAdvance(l.label);
        if (InScale(l.price)) {
            const int y = YOf(l.price);
            painter.setPen(QPen(l.colour, 1, l.colour == PreviousCloseColour ? Qt::DotLine : Qt::DashLine));
            painter.drawLine(area.left(), y, area.right(), y);
        } else {
            // An arrow before the name, pointing to the edge the mark lies beyond.
            const bool above = l.price > high;
            const int x = area.right() - w - 12;
            const int y = tops[i] + fm.height() / 2;
            QPolygon arrow;
            arrow << QPoint(x, above ? y - 4 : y + 4) << QPoint(x - 5, above ? y + 3 : y - 3)
                  << QPoint(x + 5, above ? y + 3 : y - 3);
            painter.setPen(l.colour);
            painter.setBrush(l.colour);
            painter.drawPolygon(arrow);
            painter.setBrush(Qt::NoBrush);
        }
        painter.setPen(l.colour);
        painter.drawText(QRect(area.right() - w - 4, tops[i], w + 2, fm.height()),
                         Qt::AlignRight | Qt::AlignBottom, l.label);
    }

    // The prices: per pixel column its first, lowest, highest and last price,
    // so that a long series costs no more than the width of the chart.
    QPainterPath path;
    int column = INT_MIN;
    double colLow = 0, colHigh = 0, colLast = 0;
    auto flush = [&] {
        if (column == INT_MIN)
            return;
        path.lineTo(column, YOf(colLow));
        path.lineTo(column, YOf(colHigh));
        path.lineTo(column, YOf(colLast));
    };
    for (const HistoryPoint& p : std::as_const(shown)) {
        const int x = XOf(p.time);
        if (x != column) {
            flush();
            if (column == INT_MIN)
                path.moveTo(x, YOf(p.price));
            else
                path.lineTo(x, YOf(p.price));
            column = x;
            colLow = colHigh = p.price;
        }
        colLow = std::min(colLow, p.price);
        colHigh = std::max(colHigh, p.price);
        colLast = p.price;
    }
    flush();
    painter.setRenderHint(QPainter::Antialiasing, shown.size() < 2 * area.width());
    painter.setPen(QPen(PriceColour, 1.5));
    painter.setBrush(Qt::NoBrush);
    if (shown.size() == 1)
        painter.drawEllipse(QPoint(XOf(shown.first().time), YOf(shown.first().price)), 2, 2);
    else
        painter.drawPath(path);

    // The readout under the pointer: a line at its time, the figures in a box.
    if (const QString readout = ReadoutAt(hoverX); !readout.isEmpty()) {
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(text, 1, Qt::DotLine));
        painter.drawLine(hoverX, area.top(), hoverX, area.bottom());
        const QRect box = fm.boundingRect(readout).adjusted(-4, -2, 4, 2);
        QRect placed(QPoint(hoverX + 8, area.top() + 4), box.size());
        if (placed.right() > area.right())
            placed.moveRight(hoverX - 8);
        painter.fillRect(placed, palette().color(QPalette::ToolTipBase));
        painter.setPen(text);
        painter.drawRect(placed.adjusted(0, 0, -1, -1));
        painter.setPen(palette().color(QPalette::ToolTipText));
        painter.drawText(placed, Qt::AlignCenter, readout);
    }
}

QList<int> ChartView::LabelTops(const QList<int>& wanted, int height, int top, int bottom) {
    QList<int> order(wanted.size());
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return wanted[a] < wanted[b]; });
    QList<int> tops = wanted;
    // Downwards from the highest label, each below the one before it; then,
    // where that ran past the bottom, upwards from the lowest.
    int next = top;
    for (int i : order) {
        tops[i] = std::max(wanted[i], next);
        next = tops[i] + height;
    }
    int limit = bottom + 1;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        tops[*it] = std::min(tops[*it], limit - height);
        limit = tops[*it];
    }
    return tops;
}

QString ChartView::ReadoutAt(int x) const {
    if (shown.isEmpty() || x < plot.left() || x > plot.right())
        return {};
    // The point nearest to the pointer's time.
    const qint64 time =
        first +
        qint64(std::llround(double(x - plot.left()) / std::max(1, plot.width()) * double(last - first)));
    auto it = std::lower_bound(shown.begin(), shown.end(), time,
                               [](const HistoryPoint& p, qint64 t) { return p.time < t; });
    if (it == shown.end() || (it != shown.begin() && time - (it - 1)->time < it->time - time))
        --it;
    const QLocale german = German();
    QString text =
        german.toString(Local(it->time),
                        range == Range::Day ? QStringLiteral("HH:mm") : QStringLiteral("dd.MM.yyyy HH:mm")) +
        QStringLiteral("  ") + german.toString(it->price, 'f', 2);
    if (marks.previousClose && *marks.previousClose > 0) {
        const double change = it->price - *marks.previousClose;
        const double percent = change / *marks.previousClose * 100;
        text += QStringLiteral("  ") + (change >= 0 ? QStringLiteral("+") : QString()) +
                german.toString(change, 'f', 2) + QStringLiteral(" (") +
                (percent >= 0 ? QStringLiteral("+") : QString()) + german.toString(percent, 'f', 1) +
                QStringLiteral(" %)");
    }
    return text;
}

void ChartView::mouseMoveEvent(QMouseEvent* event) {
    const int x = event->position().toPoint().x();
    hoverX = x >= plot.left() && x <= plot.right() ? x : -1;
    update();
    QWidget::mouseMoveEvent(event);
}

void ChartView::leaveEvent(QEvent* event) {
    hoverX = -1;
    update();
    QWidget::leaveEvent(event);
}
