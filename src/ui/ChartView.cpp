/*
 * Draws a price history with reference lines and a readout for the point under the pointer. The
 * setters store their input and, through Layout, derive what painting depends on: the price and
 * time spans, the plot rectangle and the label positions. YOf and XOf turn prices and times into
 * pixels from that state, so they are meaningful only after Layout has run; IndexAt goes the other
 * way for the pointer. Painting only reads this state. The series must come in ascending time,
 * since slices and look-ups are binary searches.
 */
#include "ChartView.h"

#include "history/RecentPrices.h"
#include "model/Holdings.h"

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
// A mark joins the axis while the axis spans at most this many times the
// prices' own span; one further away would squash the curve.
constexpr double MaxStretch = 2.0;
// The arrow of a mark off the axis.
constexpr int Arrow = 5;

QLocale German() {
    return QLocale(QLocale::German, QLocale::Germany);
}

QDateTime Local(qint64 time) {
    return QDateTime::fromSecsSinceEpoch(time);
}

} // namespace

ChartView::ChartView(QWidget* parent) : QWidget(parent) {
    // Qt no longer clears the background with this attribute, so paintEvent has to fill the whole
    // widget itself before anything else.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, move events arrive only while a button is held, and the readout would not
    // follow the pointer.
    setMouseTracking(true);
    setMinimumSize(320, 200);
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

// The slice has to be renewed before Layout, which takes the axis spans from it.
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
    // Counted back from the newest point, not from the present, so a series that ended long ago
    // still shows its last week. The calendar steps follow month lengths: a month before 31 March
    // is the last day of February.
    const QDateTime start = range == Range::Week    ? newest.addDays(-7)
                            : range == Range::Month ? newest.addMonths(-1)
                                                    : newest.addYears(-1);
    const qint64 t = start.toSecsSinceEpoch();
    const auto from = std::lower_bound(all.begin(), all.end(), t,
                                       [](const HistoryPoint& p, qint64 v) { return p.time < v; });
    return QList<HistoryPoint>(from, all.end());
}

// Picks the smallest step of the form 1, 2, 2.5, 5 or 10 times a power of ten that is at least the
// span divided by wanted. From 100 to 112 with 6 wanted, raw is 2 and the step 2, which gives 100,
// 102 up to 112: seven ticks, since both ends can carry one.
QList<double> ChartView::PriceTicks(double low, double high, int wanted, int* decimals) {
    // Equal limits would give a step of zero. They are spread by one percent each way, 50 to 49.5
    // and 50.5, or by 1 around zero.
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
    // Enough decimals to write the step exactly: 0.25 first gives 1, and as 0.25 * 10 is not
    // whole, the check below raises it to 2. The small addend keeps a power of ten such as 0.1
    // from falling to the next lower exponent through rounding.
    int d = std::max(0, int(-std::floor(std::log10(step) + 1e-9)));
    if (std::abs(step * std::pow(10.0, d) - std::round(step * std::pow(10.0, d))) > 1e-6)
        ++d; // 2,5 steps need one more
    if (decimals)
        *decimals = std::min(d, 6);
    QList<double> ticks;
    // The tolerances keep a tick that lies on a limit although the division or the repeated
    // addition is off by a rounding error. A value that should be zero is set to exactly 0.0, so
    // that its label gets no minus sign or stray digits.
    for (double v = std::ceil(low / step - 1e-9) * step; v <= high + step * 1e-9; v += step)
        ticks.append(std::abs(v) < step * 1e-9 ? 0.0 : v);
    return ticks;
}

QString ChartView::PriceLabel(double value, int decimals) {
    return Holdings::GermanFixed(value, decimals);
}

// Takes the first step, from fine to coarse, that fits about wanted times into the span, and sets
// the label format to suit it; format must not be null. Eight hours with 6 wanted: 3600 seconds
// would fit 8 times, 7200 fits 4 times, so the ticks stand two hours apart.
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
                // The grid starts anew at each local midnight, so ticks fall on round clock times
                // instead of on multiples counted from the first point. Those outside the span are
                // dropped below.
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
            // Stepping by calendar days keeps the ticks at local midnight across a clock change,
            // where adding seconds would shift them by an hour.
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
        // A month counts as 30 days here, which is near enough to choose a step: 365 days with 6
        // wanted fit 12 times one month but 6 times two, so two months are taken. The last step is
        // accepted however long the span is.
        if (span / (step * 30 * Day) > wanted && step != 120)
            continue;
        *format = step < 12 ? QStringLiteral("MM.yyyy") : QStringLiteral("yyyy");
        const QDate start = Local(from).date();
        QDate d(start.year(), 1, 1);
        // Steps of several years start at a multiple of their length: for 60 months and 2023 the
        // count begins at 2020. Shorter steps start in January, so two months give January, March,
        // May and so on.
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

// ChooseScale and PlaceLabels both go through this list, so the axis and the labels deal with the
// same marks.
QList<ChartView::Line> ChartView::MarkLines(const Marks& m) {
    QList<Line> lines;
    auto two = [](double v) { return Holdings::GermanPrice(v); };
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
    // The percentage rule has no price of its own and needs a positive previous close to get one.
    // It yields two lines: 5 percent on a close of 200 gives 210 and 190.
    if (m.alerts.percent && m.previousClose && *m.previousClose > 0) {
        const QString label = PriceAlert::RuleLabel(AlertRule::Change, *m.alerts.percent);
        lines.append({*m.previousClose * (1 + *m.alerts.percent / 100), AlertColour, label});
        lines.append({*m.previousClose * (1 - *m.alerts.percent / 100), AlertColour, label});
    }
    return lines;
}

// Pixels grow downwards, so low lies at plot.bottom() and higher prices are subtracted from there.
// Layout keeps high above low, otherwise this would divide by zero.
int ChartView::YOf(double price) const {
    return int(std::lround(plot.bottom() - (price - low) / (high - low) * plot.height()));
}

// Layout keeps last above first for this division. The newest point lands at left + width, one
// pixel beyond plot.right(), because QRect's right edge is inclusive.
int ChartView::XOf(qint64 time) const {
    return int(std::lround(plot.left() + double(time - first) / double(last - first) * plot.width()));
}

void ChartView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Layout();
}

// Needs at least one shown point. Prices from 100 to 104 have a span of 4, so the axis may grow to
// 8: a mark at 107 is taken in (7), one at 95 then is not (12) and is labelled at the edge. The
// padding of 5 percent makes the axis 99.65 to 107.35.
void ChartView::ChooseScale() {
    low = shown.first().price;
    high = low;
    for (const HistoryPoint& p : shown) {
        low = std::min(low, p.price);
        high = std::max(high, p.price);
    }
    // A flat or nearly flat day still leaves room for marks a little off it.
    const double span = std::max(high - low, std::abs(high) * 0.02);
    QList<double> prices;
    for (const Line& l : MarkLines(marks))
        prices.append(l.price);
    // The nearest marks first, so that a far one never keeps a near one out.
    auto outside = [&](double v) { return v < low ? low - v : v > high ? v - high : 0.0; };
    // The distances are measured from the prices' own range, so the sort must finish before the
    // loop below starts to move low and high.
    std::stable_sort(prices.begin(), prices.end(),
                     [&](double a, double b) { return outside(a) < outside(b); });
    for (const double v : prices) {
        const double newLow = std::min(low, v), newHigh = std::max(high, v);
        if (newHigh - newLow <= MaxStretch * span) {
            low = newLow;
            high = newHigh;
        }
    }
    const double pad = high > low ? (high - low) * 0.05 : (low != 0 ? std::abs(low) * 0.01 : 1);
    low -= pad;
    high += pad;
}

// The order matters: the price span decides the tick labels, their width decides the left edge of
// the plot, and PlaceLabels needs both span and plot to call YOf. The starting values keep both
// spans above zero when nothing is shown.
void ChartView::Layout() {
    low = 0;
    high = 1;
    first = 0;
    last = 1;
    if (!shown.isEmpty()) {
        ChooseScale();
        first = shown.first().time;
        last = shown.last().time;
        // A single point, or several at the same second, gets a minute on either side and so
        // stands in the middle.
        if (last <= first) {
            first -= 60;
            last += 60;
        }
    }
    // Room on the left for the widest price label, below for the times.
    const QFontMetrics fm(font());
    int decimals = 2;
    int labelWidth = fm.horizontalAdvance(QStringLiteral("0,00"));
    // paintEvent asks for the same 6 ticks; with another number its labels could be wider than the
    // room kept here.
    for (const double t : PriceTicks(low, high, 6, &decimals))
        labelWidth = std::max(labelWidth, fm.horizontalAdvance(PriceLabel(t, decimals)));
    plot = QRect(QPoint(Pad + labelWidth + Pad, Pad),
                 QPoint(width() - 1 - Pad, height() - 1 - Pad - fm.height() - 4));
    PlaceLabels();
}

void ChartView::PlaceLabels() {
    labels.clear();
    if (shown.isEmpty())
        return;
    const QFontMetrics fm(font());
    QList<QRect> wanted;
    for (const Line& l : MarkLines(marks)) {
        const int y = YOf(l.price);
        // -1 stands for above the plot, 1 for below, 0 for on the axis. PaintMarkLines draws no
        // line for the first two, and PaintLabels gives them an arrow.
        Label label{l, {}, y < plot.top() ? -1 : y > plot.bottom() ? 1 : 0};
        // Off the axis the label stands at the edge beside its arrow.
        const int width = fm.horizontalAdvance(l.label) + 2 + (label.offScale != 0 ? 2 * Arrow + 4 : 0);
        const int bottom = label.offScale < 0   ? plot.top() + fm.height()
                           : label.offScale > 0 ? plot.bottom() - 1
                                                : y - 1;
        wanted.append(QRect(plot.right() - 2 - width, bottom - fm.height() + 1, width, fm.height()));
        labels.append(label);
    }
    const QList<QRect> placed = StackedLabels(wanted, plot);
    // StackedLabels returns the rectangles in the order they were given, not in sorted order, so
    // the indexes match.
    for (qsizetype i = 0; i < labels.size(); ++i)
        labels[i].rect = placed[i];
}

// Resolves overlaps in two passes. With labels 10 high and an area ending at 99, wanted tops of 85
// and 88 first become 85 and 95; the second then sticks out, so the way back moves it to 90 and
// the first to 80. Labels with equal tops keep their given order.
QList<QRect> ChartView::StackedLabels(const QList<QRect>& wanted, const QRect& area) {
    QList<qsizetype> order(wanted.size());
    for (qsizetype i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return wanted[a].top() < wanted[b].top(); });
    QList<QRect> placed = wanted;
    // Downwards: each label below the one above it, none above the area.
    int floor = area.top();
    for (const qsizetype i : order) {
        QRect& r = placed[i];
        r.moveTop(std::max(r.top(), floor));
        floor = r.bottom() + 1;
    }
    // Upwards: what ran out at the bottom pushes the labels above it up.
    int ceiling = area.bottom() + 1;
    for (auto it = order.crbegin(); it != order.crend(); ++it) {
        QRect& r = placed[*it];
        if (r.bottom() >= ceiling)
            r.moveBottom(ceiling - 1);
        ceiling = r.top();
    }
    return placed;
}

// Searches the whole series, not the shown part, so that the first shown day also finds the close
// before it. The newest day uses the given previous close if there is one; other days take the
// last point before their local midnight. The first day of the history has none.
std::optional<double> ChartView::PreviousCloseOf(const HistoryPoint& point) const {
    if (all.isEmpty())
        return std::nullopt;
    const QDate day = Local(point.time).date();
    if (marks.previousClose && day == Local(all.last().time).date())
        return marks.previousClose;
    const qint64 midnight = QDateTime(day, QTime(0, 0)).toSecsSinceEpoch();
    const auto it = std::lower_bound(all.begin(), all.end(), midnight,
                                     [](const HistoryPoint& p, qint64 t) { return p.time < t; });
    if (it == all.begin())
        return std::nullopt;
    return std::prev(it)->price;
}

QString ChartView::ReadoutText(const HistoryPoint& point, std::optional<double> previousClose) {
    QString text = Local(point.time).toString(QStringLiteral("dd.MM.yyyy HH:mm")) + QStringLiteral("   ") +
                   Holdings::GermanPrice(point.price);
    // A close of zero would divide by zero and leaves the change out. Dividing by the absolute
    // value keeps the sign of the percentage equal to that of the change: 210 after 200 gives 10
    // and 5 percent.
    if (previousClose && *previousClose != 0) {
        const double change = point.price - *previousClose;
        text += QStringLiteral("   ") + Holdings::GainText(change, change / std::abs(*previousClose) * 100) +
                QStringLiteral(" zum Vortag");
    }
    return text;
}

// Reverses XOf and picks the point nearest in time, or -1 when nothing is shown. Between points at
// 100 and 160, a time of 129 takes the earlier one; at 130 the distances are equal and the later
// one wins.
qsizetype ChartView::IndexAt(int x) const {
    if (shown.isEmpty())
        return -1;
    const double share = plot.width() > 0 ? double(x - plot.left()) / plot.width() : 0;
    const qint64 t = first + qint64(std::llround(share * double(last - first)));
    const auto it = std::lower_bound(shown.begin(), shown.end(), t,
                                     [](const HistoryPoint& p, qint64 v) { return p.time < v; });
    if (it == shown.end())
        return shown.size() - 1;
    if (it != shown.begin() && t - std::prev(it)->time < it->time - t)
        return std::prev(it) - shown.begin();
    return it - shown.begin();
}

QString ChartView::ReadoutAt(int x) const {
    if (shown.isEmpty() || x < plot.left() || x > plot.right())
        return {};
    const HistoryPoint& p = shown[IndexAt(x)];
    return ReadoutText(p, PreviousCloseOf(p));
}

void ChartView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // -1 means that the pointer is not over the plot. The readout depends on the column alone, so
    // a purely vertical move within the plot causes no repaint.
    const int x = plot.contains(at) ? at.x() : -1;
    if (x != hoverX) {
        hoverX = x;
        update();
    }
    QWidget::mouseMoveEvent(event);
}

// No further move event comes once the pointer has left the widget, so the readout has to be
// removed here.
void ChartView::leaveEvent(QEvent* event) {
    if (hoverX >= 0) {
        hoverX = -1;
        update();
    }
    QWidget::leaveEvent(event);
}

// The marks on the axis: thin lines across the plot.
void ChartView::PaintMarkLines(QPainter& painter) const {
    for (const Label& l : labels) {
        const QColor colour = l.line.colour;
        if (l.offScale == 0) {
            const int y = YOf(l.line.price);
            // The colour also tells the kind of mark: a line in PreviousCloseColour is dotted, the
            // others are dashed.
            painter.setPen(QPen(colour, 1, colour == PreviousCloseColour ? Qt::DotLine : Qt::DashLine));
            painter.drawLine(plot.left(), y, plot.right(), y);
        }
    }
}

// The marks' names at the right end, over the curve; a mark off the axis
// gets an arrow at the edge it lies beyond.
void ChartView::PaintLabels(QPainter& painter) const {
    const QColor base = palette().color(QPalette::Base);
    for (const Label& l : labels) {
        const QColor colour = l.line.colour;
        QRect text = l.rect;
        if (l.offScale != 0) {
            const int cx = text.left() + Arrow + 1, cy = text.center().y();
            const int tip = l.offScale < 0 ? -3 : 3;
            const QPoint arrow[] = {{cx, cy + tip}, {cx - Arrow, cy - tip}, {cx + Arrow, cy - tip}};
            painter.setPen(colour);
            painter.setBrush(colour);
            painter.drawPolygon(arrow, 3);
            painter.setBrush(Qt::NoBrush);
            // The same 2 * Arrow + 4 pixels that PlaceLabels added to the width for the arrow; the
            // two must stay equal or the text loses room.
            text.setLeft(text.left() + 2 * Arrow + 4);
        }
        // A moved label must stay readable over the lines it now crosses.
        QColor back = base;
        back.setAlpha(200);
        painter.fillRect(text, back);
        painter.setPen(colour);
        painter.drawText(text, Qt::AlignRight | Qt::AlignVCenter, l.line.label);
    }
}

// A vertical line at the point under the pointer, a dot on the price, and the
// readout in a box beside the pointer that never leaves the plot.
void ChartView::PaintReadout(QPainter& painter) const {
    if (hoverX < 0 || shown.isEmpty())
        return;
    const HistoryPoint& p = shown[IndexAt(hoverX)];
    const int x = XOf(p.time), y = YOf(p.price);
    QColor cross = palette().color(QPalette::Text);
    cross.setAlpha(120);
    painter.setPen(QPen(cross, 1, Qt::SolidLine));
    painter.drawLine(x, plot.top(), x, plot.bottom());
    painter.setPen(QPen(PriceColour, 1));
    painter.setBrush(PriceColour);
    painter.drawEllipse(QPoint(x, y), 3, 3);
    painter.setBrush(Qt::NoBrush);

    const QString text = ReadoutText(p, PreviousCloseOf(p));
    const QFontMetrics fm(font());
    const QSize size(fm.horizontalAdvance(text) + 12, fm.height() + 6);
    // The box stands to the right of the pointer and changes to the left where it would not fit.
    // The inner std::max is needed because std::clamp requires its upper bound not to lie below
    // the lower one, as it would with a box wider than the plot.
    int left = hoverX + 12;
    if (left + size.width() > plot.right())
        left = hoverX - 12 - size.width();
    left = std::clamp(left, plot.left() + 1, std::max(plot.left() + 1, plot.right() - size.width()));
    const QRect box(QPoint(left, plot.top() + 2), size);
    painter.fillRect(box, palette().color(QPalette::ToolTipBase));
    painter.setPen(palette().color(QPalette::ToolTipText));
    // A one-pixel pen draws a rectangle one pixel wider and higher than its size, so it is reduced
    // to stay on the filled box.
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    painter.drawText(box, Qt::AlignCenter, text);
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
    // Room for the longest label format plus a gap, so that neighbouring dates do not touch; even
    // a narrow chart asks for two.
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

    // One pixel more on the right and below, since XOf puts the newest point just beyond the
    // inclusive right edge. The clip stays in force for everything painted from here on.
    painter.setClipRect(area.adjusted(0, 0, 1, 1));
    PaintMarkLines(painter);

    // The prices: per pixel column its first, lowest, highest and last price,
    // so that a long series costs no more than the width of the chart.
    QPainterPath path;
    int column = INT_MIN;
    double colLow = 0, colHigh = 0, colLast = 0;
    // Closes a column by drawing through its extremes to its last price: prices 10, 12, 9, 11 in
    // one column give 10, 9, 12, 11. No peak is lost, and the line to the next column starts at
    // the right height.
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
    // The loop closes a column only when the next one begins, so the last one is closed here.
    flush();
    // Smoothing is left out from two points per pixel on: a plot 400 wide has it up to 799 points.
    painter.setRenderHint(QPainter::Antialiasing, shown.size() < 2 * area.width());
    painter.setPen(QPen(PriceColour, 1.5));
    painter.setBrush(Qt::NoBrush);
    // One point gives a path without length, so it is drawn as a small circle.
    if (shown.size() == 1)
        painter.drawEllipse(QPoint(XOf(shown.first().time), YOf(shown.first().price)), 2, 2);
    else
        painter.drawPath(path);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Labels and readout come after the curve so that they lie on top of it, while the mark lines
    // were drawn before it.
    PaintLabels(painter);
    PaintReadout(painter);
}
