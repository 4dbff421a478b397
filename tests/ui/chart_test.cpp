// The price chart and the "Verlauf" column, painted offscreen and read back by
// their pixels; the exports read back; the window opened from the list.
#include "ChartView.h"
#include "ChartWindow.h"
#include "GermanFileColumns.h"
#include "MainDialog.h"
#include "MarketSimulator.h"
#include "QuoteListView.h"
#include "Sparkline.h"
#include "TestDirs.h"

#include "WaitFor.h"
#include "history/HistoryRecorder.h"
#include "history/PriceHistory.h"
#include "history/RecentPrices.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cmath>

// Checks the price chart, its window and the small day line in the quote list by painting real
// widgets and counting pixels near a colour, and by reading exported files back. The helpers make
// a series with known prices, store it in a history file and look for colours in the picture; the
// fixtures put such files into a temporary folder before a window is opened on them. Expected
// positions come from the view's own price and time mapping, so a size or layout change moves both
// sides together. Tests that go through process-wide objects clear them first. This overload is
// global so that GoogleTest finds it for QString and prints readable text.
void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

constexpr qint64 Minute = 60;
constexpr qint64 Day = 86400;

// Local noon some day, so that the day's points stay on one local day.
qint64 LocalNoon(int daysBack = 0) {
    // Days are counted on the calendar and not as multiples of 86400 seconds, so noon stays noon
    // when a clock change lies between. The base date is fixed, which lets the tests expect texts
    // such as "10.03.2026 14:30" whatever the day of the run.
    return QDateTime(QDate(2026, 3, 10).addDays(-daysBack), QTime(12, 0)).toSecsSinceEpoch();
}

// The distance is the sum over the three channels, which lets blended edge pixels count. White
// against (245, 240, 240) gives 10 + 15 + 15 = 40 and still passes at the default tolerance; one
// step more in any channel does not.
bool Near(const QColor& a, const QColor& b, int tolerance = 40) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <=
           tolerance;
}

// Rows (y) at which the column x has a pixel near the colour.
QList<int> RowsWith(const QImage& image, int x, const QColor& colour, int top, int bottom) {
    // The rows come in ascending order and y grows downwards, so first() is the topmost hit and
    // last() the lowest. Only top and bottom are clamped to the image; the caller must pass an x
    // that lies inside it.
    QList<int> rows;
    for (int y = std::max(0, top); y <= std::min(image.height() - 1, bottom); ++y)
        if (Near(image.pixelColor(x, y), colour))
            rows.append(y);
    return rows;
}

// Both ends of the rectangle are included, as QRect's bottom() and right() name the last row and
// column. Nothing is clipped here, so an area that may reach past the image has to be intersected
// with it first; an empty area counts 0.
int CountColour(const QImage& image, const QRect& area, const QColor& colour, int tolerance = 40) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (Near(image.pixelColor(x, y), colour, tolerance))
                ++n;
    return n;
}

// A rising day from 100 to 110 over five hours, one point a minute.
QList<HistoryPoint> RisingDay(qint64 start) {
    // Gives 301 points, since both ends count: 100 at 12:00, 105 at 14:30 (i = 150) and 110 at
    // 17:00. Many tests rest on these numbers and on the count, so a change here reaches far.
    QList<HistoryPoint> points;
    for (int i = 0; i <= 300; ++i)
        points.append({start + i * Minute, 100 + 10.0 * i / 300});
    return points;
}

// Writes the rising day of today as one run of the security into a history file.
PriceHistory::Result StoreRisingDay(const QString& path, const QString& symbol,
                                    double previousClose = HistoryQuote::NoNumber) {
    // All quotes go in with one Store call and carry the same previous close. The default,
    // NoNumber, stores quotes without one. The times belong to the fixed day of LocalNoon(), not
    // to the clock of the run.
    PriceHistory history(path);
    QList<HistoryQuote> quotes;
    for (const HistoryPoint& p : RisingDay(LocalNoon())) {
        HistoryQuote q;
        q.symbol = symbol;
        q.time = p.time;
        q.price = p.price;
        q.previousClose = previousClose;
        quotes.append(q);
    }
    return history.Store(quotes, LocalNoon());
}

QImage Grab(QWidget& w) {
    // One fixed pixel format without alpha lets two pictures be compared with ==. The tests use
    // widget coordinates as pixel coordinates, which holds at a device pixel ratio of 1.
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

// The marks' labels write their prices as every price of ours: two decimals.
TEST(ChartAxes, MarkLabelsWriteTheirPricesAlike) {
    // Five marks are set but six labels expected: the percent alert stands for a line on either
    // side, and both carry the same "±" text. The order of the list is checked too, and 1234.5
    // shows the thousands point.
    ChartView::Marks marks;
    marks.previousClose = 97.74;
    marks.buyPrice = 101.5;
    marks.alerts.above = 108;
    marks.alerts.below = 1234.5;
    marks.alerts.percent = 2.5;
    QStringList labels;
    for (const ChartView::Line& line : ChartView::MarkLines(marks))
        labels << line.label;
    EXPECT_EQ(labels, QStringList({"Vortag 97,74", "Kaufkurs 101,50", "Alarm über 108,00",
                                   "Alarm unter 1.234,50", "Alarm bei ±2,5 %", "Alarm bei ±2,5 %"}));
}

TEST(ChartAxes, GermanNumbersAndRoundSteps) {
    EXPECT_EQ(ChartView::PriceLabel(1234.5, 2), "1.234,50");
    EXPECT_EQ(ChartView::PriceLabel(-0.25, 2), "-0,25");
    // Starts at a value that no tick step can give, so a call that leaves it unset would be
    // noticed.
    int decimals = -1;
    QList<double> ticks = ChartView::PriceTicks(99.7, 102.3, 6, &decimals);
    EXPECT_EQ(decimals, 1);
    // The ticks are multiples of the step inside the range, not the range's ends: with steps of
    // 0.5 the first at or above 99.7 is 100, and 102.5 would already lie beyond 102.3. One decimal
    // is enough to write them.
    EXPECT_EQ(ticks, (QList<double>{100, 100.5, 101, 101.5, 102}));
    ticks = ChartView::PriceTicks(0, 10000, 5, &decimals);
    EXPECT_EQ(decimals, 0);
    // When the ends of the range are round themselves, they belong to the ticks.
    EXPECT_EQ(ticks.first(), 0);
    EXPECT_EQ(ticks.last(), 10000);
    ticks = ChartView::PriceTicks(1.0, 1.6, 6, &decimals);
    EXPECT_EQ(decimals, 1);
    ticks = ChartView::PriceTicks(10, 11, 4, &decimals); // steps of 0,25
    EXPECT_EQ(decimals, 2);

    QString format;
    const qint64 noon = LocalNoon();
    // Five hours with room for six ticks give one an hour from 12:00 to 17:00, both ends included,
    // hence the size of 6.
    QList<qint64> times = ChartView::TimeTicks(noon, noon + 5 * 3600, 6, &format);
    EXPECT_EQ(format, "HH:mm");
    EXPECT_EQ(times.first(), noon);
    EXPECT_EQ(times.size(), 6);
    // Over days and years the ticks must fall on local midnights and on the first of a month. They
    // are checked through the local calendar, as a clock change or the length of a month breaks
    // steps of a fixed number of seconds.
    times = ChartView::TimeTicks(noon - 30 * Day, noon, 6, &format);
    EXPECT_EQ(format, "dd.MM.");
    for (const qint64 t : times)
        EXPECT_EQ(QDateTime::fromSecsSinceEpoch(t).time(), QTime(0, 0));
    times = ChartView::TimeTicks(noon - 3 * 365 * Day, noon, 6, &format);
    EXPECT_EQ(format, "MM.yyyy");
    for (const qint64 t : times)
        EXPECT_EQ(QDateTime::fromSecsSinceEpoch(t).date().day(), 1);
}

TEST(ChartView, RangesTakeTheirPartOfTheSeries) {
    QList<HistoryPoint> all;
    all.append({LocalNoon(800), 50});          // over two years back
    all.append({LocalNoon(200), 60});          // within a year
    all.append({LocalNoon(20), 70});           // within a month
    all.append({LocalNoon(3), 80});            // within a week
    all.append(RisingDay(LocalNoon()));        // the last day, 301 points
    all.append({LocalNoon() + 8 * 3600, 110}); // the evening: no move, still the same day
    // The series is set once and only the range is switched, so the view has to keep all points
    // and cut anew for each range. Each wider range takes in exactly one older point: 301 of the
    // day and the evening's make 302, then 303, up to 306.
    ChartView view;
    struct Case {
        ChartView::Range range;
        qsizetype count;
    } cases[] = {{ChartView::Range::Day, 302},
                 {ChartView::Range::Week, 303},
                 {ChartView::Range::Month, 304},
                 {ChartView::Range::Year, 305},
                 {ChartView::Range::All, 306}};
    view.SetSeries(all);
    for (const Case& c : cases) {
        view.SetRange(c.range);
        EXPECT_EQ(view.Shown().size(), c.count) << int(c.range);
    }

    // A weekend's fetches repeat Friday's last price: "Tag" is still Friday.
    QList<HistoryPoint> weekend = RisingDay(LocalNoon(2));
    weekend.append({LocalNoon(1), 110});
    weekend.append({LocalNoon(0), 110});
    // Both later points repeat 110, so they do not make a new day: the cut ends with the last day
    // on which the price moved, and its 301 points remain. Ranges are measured from the series and
    // not from the clock.
    EXPECT_EQ(ChartView::InRange(weekend, ChartView::Range::Day).size(), 301);
}

TEST(ChartView, PaintsThePricesThePreviousCloseTheBuyPriceAndTheAlerts) {
    ChartView view;
    view.resize(640, 400);
    ChartView::Marks marks;
    marks.previousClose = 98;
    marks.buyPrice = 104;
    marks.alerts.above = 112;
    view.SetMarks(marks);
    view.SetSeries(RisingDay(LocalNoon()));
    const QImage image = Grab(view);
    const QRect plot = view.PlotArea();
    // The size is asserted first because the checks below need room: three pixels in from an edge
    // must still be close to the first or last price, and the marks must lie clearly apart.
    ASSERT_TRUE(plot.width() > 400 && plot.height() > 250) << plot.width() << "x" << plot.height();

    // The line rises: near the left edge it lies low, near the right edge high.
    const QList<int> left =
        RowsWith(image, plot.left() + 3, ChartView::PriceColour, plot.top(), plot.bottom());
    const QList<int> right =
        RowsWith(image, plot.right() - 3, ChartView::PriceColour, plot.top(), plot.bottom());
    ASSERT_FALSE(left.isEmpty());
    ASSERT_FALSE(right.isEmpty());
    // On a plot over 400 pixels wide, three pixels are less than 1 % of the day, so the price
    // there is within 0.1 of 100 or 110. The 3 rows of tolerance take up the width of the line and
    // its blended edges.
    EXPECT_NEAR(left.first(), view.YOf(100), 3);
    EXPECT_NEAR(right.first(), view.YOf(110), 3);

    // Each mark is a horizontal line at its price, across the plot.
    struct Mark {
        double price;
        QColor colour;
    } lines[] = {
        {98, ChartView::PreviousCloseColour}, {104, ChartView::BuyColour}, {112, ChartView::AlertColour}};
    for (const Mark& m : lines) {
        // The band takes one row above and one below the computed one, for rounding and blending.
        // A quarter of the width in the mark's colour tells a line from stray pixels without
        // asking that it be unbroken.
        const int y = view.YOf(m.price);
        const QRect band(plot.left(), y - 1, plot.width(), 3);
        EXPECT_GT(CountColour(image, band, m.colour, 60), plot.width() / 4) << m.price;
    }
    // The scale reaches the highest mark and the previous close.
    EXPECT_GE(view.YOf(112), plot.top());
    // Prices grow upwards but y grows downwards, so the highest mark is held against the top and
    // the lowest against the bottom.
    EXPECT_LE(view.YOf(98), plot.bottom());
}

TEST(ChartView, TheReadoutTellsTimePriceAndChangeUnderTheMouse) {
    const qint64 t = LocalNoon() + 150 * Minute; // 14:30
    struct Case {
        // The change is taken against the previous close: 105 - 98 = 7, and 7 / 98 is 7.1 %. A
        // change of zero is written with a plus sign, and without a previous close the text ends
        // after the price.
        HistoryPoint point;
        std::optional<double> previousClose;
        const char* text;
    } cases[] = {
        {{t, 105}, 98, "10.03.2026 14:30   105,00   +7,00 (+7,1 %) zum Vortag"},
        {{t, 97.5}, 98, "10.03.2026 14:30   97,50   -0,50 (-0,5 %) zum Vortag"},
        {{t, 1234.5}, 1234.5, "10.03.2026 14:30   1.234,50   +0,00 (+0,0 %) zum Vortag"},
        {{t, 105}, std::nullopt, "10.03.2026 14:30   105,00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChartView::ReadoutText(c.point, c.previousClose), QString::fromUtf8(c.text)) << c.text;

    ChartView view;
    view.resize(640, 400);
    ChartView::Marks marks;
    marks.previousClose = 98;
    view.SetMarks(marks);
    QList<HistoryPoint> points{{LocalNoon(1), 95}}; // yesterday's last price
    points.append(RisingDay(LocalNoon()));
    view.SetSeries(points);
    // 14:30 on the plot, in the layout of the marks set last.
    auto at = [&view, t] { return QPoint(view.XOf(t), view.PlotArea().center().y()); };
    // The x made from 14:30 must lead back to the point of that minute, 105. Left of the plot
    // there is no point to tell, so the text is empty.
    EXPECT_EQ(view.ReadoutAt(at().x()), QString::fromUtf8(cases[0].text));
    EXPECT_EQ(view.ReadoutAt(view.PlotArea().left() - 5), "");
    // An earlier day's point is compared with the day before it, when stored.
    view.SetRange(ChartView::Range::All);
    // The previous close of the marks, 98, belongs to the last day alone. Yesterday's point has no
    // stored day before it, so its readout shows no change rather than one against 98.
    EXPECT_EQ(view.ReadoutAt(view.PlotArea().left()), "09.03.2026 12:00   95,00");
    view.SetRange(ChartView::Range::Day);
    // Without the mark the view falls back on the stored day before: 105 against 95 is +10, or
    // 10.5 %. The lambda computes the position again after each change of marks, because they
    // change the scale and with it possibly the layout.
    marks.previousClose.reset();
    view.SetMarks(marks);
    EXPECT_EQ(view.ReadoutAt(at().x()), "10.03.2026 14:30   105,00   +10,00 (+10,5 %) zum Vortag");
    const QRect plot = view.PlotArea();

    // The mouse over the plot: a line at the point and the readout in a box.
    const QImage before = Grab(view);
    QMouseEvent move(QEvent::MouseMove, QPointF(at()), QPointF(view.mapToGlobal(at())), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    // The event is handed straight to the widget, which is not shown yet, so this part depends
    // neither on a window system nor on where the real pointer is.
    QApplication::sendEvent(&view, &move);
    EXPECT_EQ(view.HoverX(), at().x());
    EXPECT_EQ(view.CurrentReadout(), "10.03.2026 14:30   105,00   +10,00 (+10,5 %) zum Vortag");
    const QImage after = Grab(view);
    const int x = view.XOf(t);
    int changed = 0;
    for (int y = plot.top(); y <= plot.bottom(); ++y)
        changed += before.pixelColor(x, y) != after.pixelColor(x, y) ? 1 : 0;
    // The vertical line at the point must change more than half of the rows in its column. Only
    // the difference to the picture before is counted, since the curve and the grid may cross the
    // same column.
    EXPECT_GT(changed, plot.height() / 2);
    const QColor box = view.palette().color(QPalette::ToolTipBase);
    const QRect top(plot.left(), plot.top(), plot.width(), 40);
    // The plot may hold pixels close to the tool tip colour anyway, so the box is proved by at
    // least a thousand more of them than before, with a narrow tolerance of 6.
    EXPECT_GT(CountColour(after, top, box, 6), CountColour(before, top, box, 6) + 1000);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&view, &leave);
    EXPECT_EQ(view.CurrentReadout(), "");
    // Leaving must bring back the very same picture, pixel for pixel; a remnant of the line or the
    // box would show here.
    EXPECT_EQ(Grab(view), before);
    // A real pointer over the shown window does the same.
    view.show();
    QTest::mouseMove(&view, at());
    QApplication::processEvents();
    EXPECT_EQ(view.HoverX(), at().x());
    EXPECT_GT(CountColour(Grab(view), top, box, 6), CountColour(before, top, box, 6) + 1000);
}

TEST(ChartView, LabelsOfTheMarksNeverCoverOneAnother) {
    struct Case {
        // The cases go from equal prices, over marks a pixel or so apart, to a buy price far off
        // the scale, whose label stands at the edge and must keep clear of the others as well.
        const char* what;
        std::optional<double> previousClose, buyPrice, above, below;
    } cases[] = {
        {"Vortag and Alarm über at one price", 98, std::nullopt, 98, std::nullopt},
        {"four marks within a few pixels", 98, 98.2, 98.1, 97.9},
        {"all at one price", 104, 104, 104, 104},
        {"spread out", 98, 104, 112, std::nullopt},
        {"Vortag and Alarm über a pixel apart, a far buy price", 105, 10, 105.1, std::nullopt},
    };
    for (const Case& c : cases) {
        ChartView view;
        view.resize(640, 400);
        ChartView::Marks marks;
        marks.previousClose = c.previousClose;
        marks.buyPrice = c.buyPrice;
        marks.alerts.above = c.above;
        marks.alerts.below = c.below;
        view.SetMarks(marks);
        view.SetSeries(RisingDay(LocalNoon()));
        const QImage image = Grab(view);
        const QList<ChartView::Label>& labels = view.Labels();
        // A label must not be dropped to make room: there is one for each mark line, even when all
        // four marks share one price.
        ASSERT_EQ(labels.size(), ChartView::MarkLines(marks).size()) << c.what;
        for (qsizetype i = 0; i < labels.size(); ++i) {
            const QRect r = labels[i].rect;
            EXPECT_TRUE(view.PlotArea().contains(r)) << c.what;
            // Its text is there, in its colour.
            EXPECT_GT(CountColour(image, r, labels[i].line.colour, 60), 10) << c.what << " " << i;
            // Starting at i + 1 compares each pair once and never a label with itself.
            for (qsizetype j = i + 1; j < labels.size(); ++j)
                EXPECT_FALSE(r.intersects(labels[j].rect)) << c.what << " " << i << "/" << j;
        }
    }
    // Stacking labels 14 pixels high in an area from 0 to 300: as little moved as needed.
    struct Stack {
        QList<int> wanted, placed;
    } stacks[] = {
        {{100, 105}, {100, 114}}, {{105, 100}, {114, 100}}, {{290, 292}, {273, 287}}, {{-5, 40}, {0, 40}}};
    // The results keep the order of the input, so {105, 100} gives {114, 100}: the lower label is
    // pushed down by the height of 14. At the bottom the last top that fits is 287, as 287 + 13 =
    // 300, and the one above goes to 273. A top of -5 moves to 0 and its neighbour at 40 stays.
    for (const Stack& c : stacks) {
        QList<QRect> wanted;
        for (const int top : c.wanted)
            wanted.append(QRect(500, top, 80, 14));
        QList<int> tops;
        for (const QRect& r : ChartView::StackedLabels(wanted, QRect(0, 0, 600, 301)))
            tops.append(r.top());
        EXPECT_EQ(tops, c.placed) << c.wanted.first();
    }
    // With room, each label stands just above its line.
    ChartView view;
    view.resize(640, 400);
    view.SetMarks({98, 104, {112, {}, {}}});
    view.SetSeries(RisingDay(LocalNoon()));
    // The labels are read here without painting first, so setting marks and series must already
    // lay them out.
    for (const ChartView::Label& l : view.Labels())
        EXPECT_EQ(l.rect.bottom(), view.YOf(l.line.price) - 1) << l.line.label.toStdString();
}

TEST(ChartView, AFarMarkStandsAtTheEdgeAndTheCurveKeepsItsHeight) {
    ChartView plain;
    plain.resize(640, 400);
    plain.SetSeries(RisingDay(LocalNoon()));
    ChartView view;
    view.resize(640, 400);
    view.SetMarks({99, 10, {1000, {}, {}}}); // a buy price and an alert far off the day
    view.SetSeries(RisingDay(LocalNoon()));
    // The near previous close joins the axis; the curve keeps nearly all its height.
    const int height = view.YOf(100) - view.YOf(110);
    // Taking 99 onto the axis widens the span from 10 to 11, which leaves the curve 10/11 or about
    // 91 % of its height; hence the limit of nine tenths. Had 10 or 1000 joined the scale, the
    // curve would be almost flat.
    EXPECT_GE(height, (plain.YOf(100) - plain.YOf(110)) * 9 / 10);
    EXPECT_GT(height, view.PlotArea().height() * 8 / 10);
    const QRect plot = view.PlotArea();
    const QImage image = Grab(view);
    const QList<int> right =
        RowsWith(image, plot.right() - 3, ChartView::PriceColour, plot.top(), plot.bottom());
    ASSERT_FALSE(right.isEmpty());
    EXPECT_NEAR(right.first(), view.YOf(110), 3);

    EXPECT_TRUE(view.InScale(99));
    EXPECT_FALSE(view.InScale(10));
    EXPECT_FALSE(view.InScale(1000));
    int seen = 0;
    for (const ChartView::Label& l : view.Labels()) {
        // Exact comparison is fine here, as the price is the same literal that was set and no
        // arithmetic has touched it.
        if (l.line.price == 99) {
            EXPECT_EQ(l.offScale, 0);
            continue;
        }
        ++seen;
        const bool buy = l.line.price == 10;
        // The sign follows the screen: 1 for a mark below the scale, -1 for one above it, 0 for
        // one on it.
        EXPECT_EQ(l.offScale, buy ? 1 : -1);
        // At the edge it lies beyond, with an arrow and its label, and no line across.
        EXPECT_LE(std::abs((buy ? plot.bottom() : plot.top()) - (buy ? l.rect.bottom() : l.rect.top())), 2);
        // The first 12 columns of the label hold the arrow and the text is looked for from column
        // 14 on, so neither can pass for the other.
        const QRect arrow(l.rect.left(), l.rect.top(), 12, l.rect.height());
        EXPECT_GT(CountColour(image, arrow, l.line.colour, 60), 15) << l.line.label.toStdString();
        EXPECT_GT(CountColour(image, l.rect.adjusted(14, 0, 0, 0), l.line.colour, 60), 10);
        // Covers the rows of the label from the plot's left edge to just before the label. No
        // pixel there may have the mark's colour, since a line would suggest that the price lies
        // at that height.
        const QRect across(plot.left() + 1, l.rect.top(), l.rect.left() - plot.left() - 2, l.rect.height());
        EXPECT_EQ(CountColour(image, across, l.line.colour, 30), 0) << l.line.label.toStdString();
    }
    // Makes sure that both far marks went through the checks above; a missing label would
    // otherwise pass unnoticed.
    EXPECT_EQ(seen, 2);
}

TEST(ChartView, HundredThousandPointsPaintPerPixelColumn) {
    QList<HistoryPoint> points;
    const qint64 start = LocalNoon(70);
    // 100000 minutes are a little over 69 days, so the series ends before the base day. The sine
    // runs through 20 radians, about three waves, and each pixel column of an 800 pixel wide view
    // stands for more than 100 points.
    for (int i = 0; i < 100000; ++i)
        points.append({start + i * Minute, 100 + 20 * std::sin(i / 5000.0)});
    ChartView view;
    view.resize(800, 400);
    view.SetSeries(points);
    view.SetRange(ChartView::Range::All);
    ASSERT_EQ(view.Shown().size(), 100000);
    const QImage image = Grab(view);
    const QRect plot = view.PlotArea();
    // Every pixel column of the plot has its piece of the line.
    int columns = 0;
    for (int x = plot.left() + 1; x < plot.right(); ++x)
        columns += RowsWith(image, x, ChartView::PriceColour, plot.top(), plot.bottom()).isEmpty() ? 0 : 1;
    // The loop visits the plot's width less 2 columns and the count must exceed the width less 4,
    // so at most one column may lack the line.
    EXPECT_GT(columns, plot.width() - 4);
}

TEST(Sparkline, ALineOfTheDayGreenOrRed) {
    const QRect cell(0, 0, 80, 24);
    SparklineSeries series;
    series.points = RisingDay(LocalNoon());
    QPalette palette;
    const QuoteColumn::PaintState state{&palette, false, false};
    for (const bool falling : {false, true}) {
        // The flag alone picks the colour here. The points stay the same rising ones in both
        // rounds, so the shape checks below hold for red as well.
        series.falling = falling;
        QImage image(cell.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            // The painter lives in a block of its own so that it has ended before the image is
            // read.
            QPainter painter(&image);
            Sparkline::Paint(painter, cell, series, state);
        }
        const QColor colour = falling ? QuoteListView::FallingRed : QuoteListView::RisingGreen;
        EXPECT_GT(CountColour(image, cell, colour, 90), 60) << falling;
        // Rising prices: low at the left, high at the right, inside the cell's margin.
        const QList<int> left = RowsWith(image, 4, colour, 0, 23);
        const QList<int> right = RowsWith(image, 75, colour, 0, 23);
        ASSERT_FALSE(left.isEmpty());
        ASSERT_FALSE(right.isEmpty());
        // Columns 4 and 75 lie equally far from the two edges. The topmost hit on the left must be
        // below row 16 and the lowest on the right above row 8, so the whole line is in the lower
        // third there and in the upper third here.
        EXPECT_GT(left.first(), 16);
        EXPECT_LT(right.last(), 8);
    }
    // One point is no line.
    series.points = {series.points.first()};
    QImage image(cell.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        Sparkline::Paint(painter, cell, series, state);
    }
    // With a tolerance of 0 all 80 * 24 = 1920 pixels must still be white, so not even a dot may
    // be painted for a single point.
    EXPECT_EQ(CountColour(image, cell, Qt::white, 0), cell.width() * cell.height());
}

namespace {

class ChartWindowTest : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running. Windows made in a body are gone
    // before the folder, which is a member of the fixture.
    void SetUp() override {
        ASSERT_EQ(StoreRisingDay(dir.File(PriceHistory::FileName()), "SAP.ETR", 99.5),
                  PriceHistory::Result::Written);
    }
    TempProgramDir dir;
};

} // namespace

TEST_F(ChartWindowTest, ShowsTheStoredDayAndExportsWhatIsShown) {
    ChartWindow::Security security{"SAP.ETR", "SAP SE", "110,00", {}};
    // Only the buy price is given; the previous close is left open on purpose so that the 99.5
    // stored by SetUp has to fill it.
    security.marks.buyPrice = 101;
    ChartWindow window(security, dir.File(PriceHistory::FileName()));
    window.show();
    ASSERT_TRUE(window.LoadError().isEmpty());
    EXPECT_EQ(window.windowTitle(), "Verlauf – SAP.ETR");
    EXPECT_EQ(window.Chart()->Shown().size(), 301);
    // The previous close comes from the history when the list has none.
    const QImage image = Grab(*window.Chart());
    const QRect plot = window.Chart()->PlotArea();
    EXPECT_GT(CountColour(image, QRect(plot.left(), window.Chart()->YOf(99.5) - 1, plot.width(), 3),
                          ChartView::PreviousCloseColour, 60),
              plot.width() / 4);

    // CSV for German spreadsheets: read back line by line.
    const QString csv = dir.File("sap.csv");
    QString error;
    ASSERT_TRUE(window.ExportCsv(csv, &error)) << error.toStdString();
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_EQ(lines.size(), 303); // heading, 301 points, "" after the last CR LF
    EXPECT_EQ(lines[0], "Zeit;Kurs\r");
    EXPECT_EQ(lines.last(), "");
    // Times are written in UTC with a "Z" and prices with a decimal comma. Reading a price back
    // must give the same double, so the export has to keep its full digits and may not round to
    // two decimals as the labels do: 100 is written as "100".
    for (int i = 0; i < 301; ++i) {
        const QByteArray line = lines[i + 1];
        ASSERT_TRUE(line.endsWith('\r')) << i;
        const QList<QByteArray> fields = line.chopped(1).split(';');
        ASSERT_EQ(fields.size(), 2) << line.constData();
        const QDateTime time = QDateTime::fromString(QString::fromLatin1(fields[0]), Qt::ISODate);
        EXPECT_TRUE(fields[0].endsWith('Z'));
        EXPECT_EQ(time.toSecsSinceEpoch(), window.Chart()->Shown()[i].time);
        EXPECT_FALSE(fields[1].contains('.')) << fields[1].constData();
        EXPECT_DOUBLE_EQ(QString::fromLatin1(fields[1]).replace(',', '.').toDouble(),
                         window.Chart()->Shown()[i].price);
    }
    EXPECT_EQ(lines[1].chopped(1),
              QDateTime::fromSecsSinceEpoch(LocalNoon(), Qt::UTC).toString(Qt::ISODate).toLatin1() + ";100");

    // Another range: the export follows what is shown.
    window.RangeButton(ChartView::Range::All)->click();
    EXPECT_EQ(window.Chart()->CurrentRange(), ChartView::Range::All);

    // The picture: the chart as shown under a band with its title, which
    // the PNG's texts repeat.
    const QString png = dir.File("sap.png");
    // A time handed in replaces the clock, so the texts stored in the picture can be compared word
    // for word.
    const QDateTime at(QDate(2027, 1, 2), QTime(17, 45));
    ASSERT_TRUE(window.ExportPng(png, &error, at));
    const QImage saved = QImage(png).convertToFormat(QImage::Format_RGB32);
    const QImage shown = Grab(*window.Chart());
    ASSERT_EQ(saved.width(), shown.width());
    const int band = saved.height() - shown.height();
    ASSERT_GT(band, 20);
    // PNG loses nothing, so below the band the saved picture must equal the chart exactly. The
    // band's height is not fixed here but taken from the difference of the two heights.
    EXPECT_EQ(saved.copy(0, band, shown.width(), shown.height()), shown);
    EXPECT_GT(CountColour(saved, QRect(0, 0, saved.width(), band),
                          window.Chart()->palette().color(QPalette::Text), 60),
              100);
    EXPECT_EQ(saved.text("Title"), "SAP SE (SAP.ETR)");
    // The shown points lie on one day, so the span is written as a single date and not as from and
    // to.
    EXPECT_EQ(saved.text("Description"), "Alles 10.03.2026 · gespeichert am 02.01.2027 17:45");
    EXPECT_EQ(saved.text("Creation Time"), "2027-01-02T17:45:00");
    // The headline: our figures the German way, the change against the previous close.
    EXPECT_EQ(window.findChild<QLabel*>("headline")->text(), "SAP.ETR  SAP SE  110,00  +10,50 (+10,6 %)");
    // The price text may come with an English thousands comma and decimal point: "1,234.5" is read
    // as 1234.5, and 1234.5 - 98.5 = 1136, which is 1153.3 % of 98.5.
    EXPECT_EQ(ChartWindow::HeadlineOf({"BRK.NYS", "Berkshire", "1,234.5", {98.5, {}, {}}}),
              "BRK.NYS  Berkshire  1.234,50  +1.136,00 (+1.153,3 %)");
    // A text that is no number is shown as it stands and without a change, and a name equal to the
    // symbol is not written twice.
    EXPECT_EQ(ChartWindow::HeadlineOf({"X", "X", "n/a", {}}), "X  n/a");
    EXPECT_FALSE(window.ExportCsv(dir.File("no/such/dir/x.csv"), &error));
    EXPECT_TRUE(error.startsWith("Die Datei ")) << error.toStdString();

    // A slash may not stay in a suggested file name, as it would be read as a folder; it becomes
    // "_". The name beginning with dots gets "Kurs" put before it.
    EXPECT_EQ(ChartWindow::FileNameFor("BRK/B.NYS", "csv"), "BRK_B.NYS-Verlauf.csv");
    EXPECT_EQ(ChartWindow::FileNameFor("../x", "png"), "Kurs.._x-Verlauf.png");
}

TEST(ChartScreenshot, OnRequest) {
    // Makes pictures for people to look at and is skipped unless the variable names a folder.
    // Apart from storing and exporting it asserts nothing about what they show.
    const QString shots = qEnvironmentVariable("TICKORA_SCREENSHOT_DIR");
    if (shots.isEmpty())
        GTEST_SKIP() << "TICKORA_SCREENSHOT_DIR not set";
    TempProgramDir dir;
    // A few days of a restless price, one point a minute in trading hours.
    QList<HistoryQuote> quotes;
    double price = 104;
    // A fixed start value gives the same prices and thus the same curve in each run.
    quint32 seed = 7;
    // Days run from the oldest to the latest, so the quotes are in order of time: 510 a day from
    // 09:00 to 17:29, 2550 in all.
    for (int day = 4; day >= 0; --day)
        for (int m = 0; m < 510; ++m) {
            // Unsigned 32-bit arithmetic wraps around by definition, which this relies on. The
            // upper 24 bits divided by 2^24 give a number from 0 up to but not including 1, so the
            // price moves by at most 0.15 a minute.
            seed = seed * 1664525u + 1013904223u;
            price += (double(seed >> 8) / double(1 << 24) - 0.5) * 0.3;
            HistoryQuote q;
            q.symbol = "SAP.ETR";
            q.time = LocalNoon(day) - 3 * 3600 + m * Minute;
            q.price = price;
            q.previousClose = 104.2;
            quotes.append(q);
        }
    PriceHistory history(dir.File(PriceHistory::FileName()));
    ASSERT_EQ(history.Store(quotes, LocalNoon()), PriceHistory::Result::Written);
    ChartWindow::Security security{"SAP.ETR", "SAP SE", QString::number(price, 'f', 2).replace('.', ','), {}};
    // Four days of 510 quotes come before the last one, so index 2039 is the last price of the day
    // before it.
    security.marks.previousClose = quotes[4 * 510 - 1].price;
    security.marks.buyPrice = 101.5;
    security.marks.alerts.above = 108;
    ChartWindow window(security, dir.File(PriceHistory::FileName()));
    window.show();
    QApplication::processEvents();
    window.grab().save(shots + "/chart-tag.png");
    window.RangeButton(ChartView::Range::Week)->click();
    QApplication::processEvents();
    window.grab().save(shots + "/chart-woche.png");
    // The day again, the mouse over it, and the exported picture.
    window.RangeButton(ChartView::Range::Day)->click();
    ChartView& chart = *window.Chart();
    const QPoint at(chart.PlotArea().left() + chart.PlotArea().width() * 2 / 3,
                    chart.PlotArea().center().y());
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(chart.mapToGlobal(at)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&chart, &move);
    window.grab().save(shots + "/chart-readout.png");
    // Takes the readout away again before the export, which saves the chart as it is shown.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&chart, &leave);
    QString error;
    EXPECT_TRUE(window.ExportPng(shots + "/chart-export.png", &error));
    // Vortag and Alarm über at one price, a buy price far below the day.
    ChartView marks;
    marks.resize(640, 400);
    // Two marks at 98 show labels being stacked, and the buy price of 10 shows one standing at the
    // edge.
    marks.SetMarks({98, 10, {98, {}, {}}});
    marks.SetSeries(RisingDay(LocalNoon()));
    marks.grab().save(shots + "/chart-marks.png");
}

TEST_F(ChartWindowTest, ADamagedHistoryShowsItsReason) {
    dir.Write(PriceHistory::FileName(), QByteArray(3000, 'x'));
    // SetUp has stored a proper history. If its write-ahead log stayed beside the overwritten
    // file, SQLite could still find pages of the old database there.
    QFile::remove(dir.File("Verlauf.sqlite-wal"));
    ChartWindow window({"SAP.ETR", "", "", {}}, dir.File(PriceHistory::FileName()));
    // The window keeps the bare reason, and the headline puts a sentence before it. Opening must
    // succeed all the same, with an empty chart.
    EXPECT_EQ(window.LoadError(), "die Datei ist beschädigt");
    EXPECT_TRUE(window.Chart()->Shown().isEmpty());
    EXPECT_TRUE(
        window.findChild<QLabel*>("headline")->text().contains("Der Verlauf kann nicht gelesen werden"));
}

namespace {

class ListHistory : public ::testing::Test {
protected:
    // The stocks are pasted in as raw XML, so a test can add category headings, which take up rows
    // of their own. The configuration is written before the dialog is made. List() and ColumnOf()
    // may be called only after this.
    void Start(const QByteArray& stocks) {
        dir.Write("Config.xml", "<TickoraConfig><Stocks>" + stocks +
                                    "</Stocks><General><NewsName>N</NewsName><NewsURL></NewsURL><NewsTSD></"
                                    "NewsTSD></General></TickoraConfig>");
        dialog = std::make_unique<MainDialog>();
        dialog->show();
        QApplication::processEvents();
    }
    QuoteListView* List() const { return dialog->findChild<QuoteListView*>("quoteList"); }
    // Looks the column up by its id, so the tests do not depend on the order of columns; -1 means
    // there is none.
    int ColumnOf(const QString& id) const {
        const QList<QuoteColumn>& columns = List()->Columns();
        for (int c = 0; c < columns.size(); ++c)
            if (columns[c].id == id)
                return c;
        return -1;
    }
    TempProgramDir dir{true};
    // Declared after the folder, so it is destroyed first and the dialog is gone before its files
    // are.
    std::unique_ptr<MainDialog> dialog;
};

} // namespace

TEST_F(ListHistory, TheVerlaufColumnDrawsTheDayFromTheHistoryAndADoubleClickOpensTheChart) {
    // Yesterday's day in the file before the start: loaded off the GUI thread.
    ASSERT_EQ(StoreRisingDay(dir.File(PriceHistory::FileName()), "714300.FSE"),
              PriceHistory::Result::Written);
    // The prices are held once for the whole process; what an earlier test left there would hide
    // whether the file was loaded.
    RecentPrices::Instance().Clear();
    Start("<Category>Autos</Category><Stock>714300.FSE</Stock><Stock>RTFB.ETR</Stock>");
    ASSERT_TRUE(WaitFor([&] { return dialog->RecentPricesLoaded(); }));
    dialog->SetColumnShown("history", true);
    QApplication::processEvents();
    const int column = ColumnOf("history");
    ASSERT_GE(column, 0);
    EXPECT_EQ(List()->HeaderText(column), "Verlauf");
    // Row 0 is the heading "Autos", so the first security is row 1 and the second row 2. The
    // second has no stored prices and must give no value at all, not an empty series.
    EXPECT_TRUE(List()->Data(1, column, QuoteListView::ValueRole).canConvert<SparklineSeries>());
    EXPECT_FALSE(List()->Data(2, column, QuoteListView::ValueRole).isValid()) << "no history";

    // The row is scrolled into view before the picture is taken, and its bounds are asked for
    // afterwards, since they are relative to the viewport and move with scrolling.
    List()->scrollTo(List()->Rows().index(1, 0));
    const QImage image = Grab(*List()->viewport());
    const QRect row1 = List()->RowBounds(1);
    const int left = List()->header()->sectionViewportPosition(column);
    const QRect cell(left, row1.top(), List()->columnWidth(column), row1.height());
    // CountColour does not clip, so this makes sure that the cell really lies in the picture
    // before its pixels are counted.
    ASSERT_TRUE(QRect(QPoint(0, 0), image.size()).contains(cell.center()));
    EXPECT_GT(CountColour(image, cell.intersected(image.rect()), QuoteListView::RisingGreen, 90), 20);
    const QRect row2 = List()->RowBounds(2);
    EXPECT_EQ(
        CountColour(
            image,
            QRect(left, row2.top(), List()->columnWidth(column), row2.height()).intersected(image.rect()),
            QuoteListView::RisingGreen, 90),
        0);

    // A double-click on the security opens its chart; on the heading nothing.
    const QPoint onRow = List()->LabelArea(1).center();
    // Qt's item views take a double-click only on the item pressed before, so a plain press and
    // release come first, as they do with a real mouse.
    QTest::mousePress(List()->viewport(), Qt::LeftButton, Qt::NoModifier, onRow);
    QTest::mouseRelease(List()->viewport(), Qt::LeftButton, Qt::NoModifier, onRow);
    QTest::mouseDClick(List()->viewport(), Qt::LeftButton, Qt::NoModifier, onRow);
    ChartWindow* chart = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (chart = dialog->findChild<ChartWindow*>()) != nullptr; }));
    EXPECT_EQ(chart->Symbol(), "714300.FSE");
    EXPECT_EQ(chart->Chart()->Shown().size(), 301);
    chart->close();
    // Closing does not remove the window at once, so the test waits until the dialog no longer has
    // it; otherwise the search further down could find this one instead of the one opened by the
    // menu.
    ASSERT_TRUE(WaitFor([&] { return dialog->findChild<ChartWindow*>() == nullptr; }));
    EXPECT_EQ(dialog->OpenChart(0), nullptr);

    // The row's context menu: "Verlauf…".
    QTimer::singleShot(100, [] {
        // The timer is set before the signal so that it can fire while the menu is open. It looks
        // for whatever popup is active then, and closes the menu in any case so that nothing keeps
        // waiting for it.
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            if (QAction* history = menu->findChild<QAction*>("historyAction"))
                history->trigger();
            menu->close();
        }
    });
    Q_EMIT List()->customContextMenuRequested(List()->LabelArea(1).center());
    chart = dialog->findChild<ChartWindow*>();
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->Symbol(), "714300.FSE");
}

TEST(ListHistoryNote, ADamagedHistoryIsToldInTheStatusLine) {
    TempProgramDir dir{true};
    // The simulator stands in for the quote service at a frozen time, and its settings go into the
    // folder before the dialog is made, so that the update asks it.
    MarketSimulator market{{"--time", QString::number(MarketSimulator::FrozenTime)}};
    ASSERT_TRUE(market.IsRunning());
    market.WriteSettings(dir.Path());
    dir.Write("Config.xml", "<TickoraConfig><Stocks><Stock>714300.FSE</Stock></Stocks><General><NewsName>N</"
                            "NewsName><NewsURL></NewsURL><NewsTSD></NewsTSD></General></TickoraConfig>");
    dir.Write(PriceHistory::FileName(), QByteArray(4096, 'x'));
    // The recorder is shared by the whole process. Taking its note here keeps one left by an
    // earlier test out of the status line.
    HistoryRecorder::Instance().TakeNote();
    MainDialog dialog;
    dialog.show();
    QApplication::processEvents();
    QTest::mouseClick(dialog.findChild<QToolButton*>("updateButton"), Qt::LeftButton);
    QLabel* status = dialog.findChild<QLabel*>("statusLine");
    // The history's writer may tell after the run's end: the note follows the run's text.
    const QString expected =
        "Update beendet. Der Verlauf war beschädigt und liegt nun in Verlauf.sqlite.defekt; "
        "ein neuer Verlauf wurde begonnen.";
    EXPECT_TRUE(WaitFor([&] { return status->text() == expected; })) << status->text().toStdString();
    // The damaged file is set aside under another name and not deleted, so its contents can still
    // be looked at.
    EXPECT_TRUE(QFile::exists(dir.File("Verlauf.sqlite.defekt")));
}

TEST_F(ChartWindowTest, ExportAsksThroughAGermanFileDialog) {
    ChartWindow::Security security{"SAP.ETR", "SAP SE", "110,00", {}};
    ChartWindow window(security, dir.File(PriceHistory::FileName()));
    window.show();
    const QString csv = dir.File("chosen.csv");
    QString title;
    bool germanColumns = false;
    // Answer the real dialog once it is up: name the file and accept.
    QTimer::singleShot(0, [&] {
        // This runs inside the event loop of the modal dialog, which OnExportCsv() waits in. If
        // the dialog does not come up, it returns and leaves the title empty.
        if (!WaitFor([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr; }))
            return;
        auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        title = files->windowTitle();
        germanColumns = dynamic_cast<GermanFileColumns*>(files->proxyModel()) != nullptr;
        files->selectFile(csv);
        // QFileDialog::accept() is protected, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(files, "accept");
    });
    window.OnExportCsv();
    EXPECT_EQ(title, "Verlauf als CSV speichern");
    EXPECT_TRUE(germanColumns);
    EXPECT_TRUE(QFile::exists(csv));
}

namespace {

// A window whose US securities come from yahoo_chart at the simulator.
class ListPastCloses : public ListHistory {
protected:
    // The order counts: the simulator writes Settings.ini, then the sections that choose
    // yahoo_chart and point its host at the simulator are appended. The source's description is
    // copied from the source tree. The dialog is not started here, so a test can store a history
    // first.
    void SetUp() override {
        ASSERT_TRUE(market.IsRunning()) << market.StartError().toStdString();
        market.WriteSettings(dir.Path());
        QFile settings(dir.File("Settings.ini"));
        ASSERT_TRUE(settings.open(QIODevice::Append));
        settings.write(("\r\n[Services]\r\nUs=yahoo_chart\r\n[Hosts]\r\nyahoo_chart=http://" +
                        market.Authority() + "\r\n")
                           .toUtf8());
        settings.close();
        QDir().mkpath(dir.File("sources"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(TICKORA_SOURCE_DIR "/data/sources/yahoo_chart.ini"),
                                dir.File("sources/yahoo_chart.ini")));
        RecentPrices::Instance().Clear();
    }
    // Opens the file anew on each call, so a waiting test sees what the fill has written
    // meanwhile. If nothing can be read, the list stays empty and the answer is 0.
    qsizetype Stored(const QString& symbol) {
        PriceHistory h(dir.File(PriceHistory::FileName()));
        QList<HistoryPoint> points;
        h.Read(symbol, 0, std::numeric_limits<qint64>::max(), points);
        return points.size();
    }

    MarketSimulator market;
};

} // namespace

TEST_F(ListPastCloses, TheWindowFillsAThinHistoryInTheBackgroundAndTheChartShowsTheYear) {
    Start("<Stock>NOWA</Stock><Stock>MUBK.ETR</Stock>");
    // The window goes on meanwhile: the fill runs on threads of its own.
    ASSERT_TRUE(WaitFor([&] { return Stored("NOWA") > 3600; }, 20000));
    // Without a heading in the list, NOWA is row 0 and MUBK.ETR row 1.
    EXPECT_EQ(Stored("MUBK.ETR"), 0) << "its source (teledata, built in) gives no past closes";
    ChartWindow* chart = dialog->OpenChart(0);
    ASSERT_NE(chart, nullptr);
    chart->RangeButton(ChartView::Range::Year)->click();
    // About one close for each calendar day is expected; the bounds leave room for the ends of the
    // range and for a leap day.
    EXPECT_GE(chart->Chart()->Shown().size(), 364);
    EXPECT_LE(chart->Chart()->Shown().size(), 367);

    // "Verlauf laden" again: nothing new; for the other security the reason.
    chart->FillButton()->click();
    // The button is disabled while a fill runs, so its being enabled again marks the end, and only
    // then is the text the result.
    ASSERT_TRUE(WaitFor([&] { return chart->FillButton()->isEnabled(); }, 20000));
    EXPECT_EQ(chart->FillText(), "Keine neuen Kurse: Der Verlauf hat sie schon.");
    chart->close();
    ChartWindow* other = dialog->OpenChart(1);
    ASSERT_NE(other, nullptr);
    other->FillButton()->click();
    ASSERT_TRUE(WaitFor([&] { return other->FillButton()->isEnabled(); }, 20000));
    EXPECT_TRUE(other->FillText().startsWith("Keine früheren Kurse: Der eingebaute Dienst „teledata“"))
        << other->FillText().toStdString();
    other->close();
}

TEST_F(ListPastCloses, VerlaufLadenFillsTheChartShown) {
    // A history of a year already: the window leaves it; the button fills it.
    ASSERT_EQ(StoreRisingDay(dir.File(PriceHistory::FileName()), "NOWA"), PriceHistory::Result::Written);
    {
        // A block of its own lets this history object go before the dialog opens the same file.
        // The one old price is 400 days back by the real clock, more than a year, so the history
        // does not count as thin.
        PriceHistory h(dir.File(PriceHistory::FileName()));
        HistoryQuote old;
        old.symbol = "NOWA";
        old.time = QDateTime::currentSecsSinceEpoch() - 400 * 86400;
        old.price = 50;
        ASSERT_EQ(h.Append({old}, QDateTime::currentSecsSinceEpoch()), PriceHistory::Result::Written);
    }
    const qsizetype before = Stored("NOWA");
    Start("<Stock>NOWA</Stock>");
    ASSERT_TRUE(WaitFor([&] { return dialog->RecentPricesLoaded(); }));
    // There is no event to wait for when nothing should happen, so a fill started by mistake gets
    // a little time to show itself.
    QTest::qWait(300);
    EXPECT_EQ(Stored("NOWA"), before) << "a year's history is not thin";
    ChartWindow* chart = dialog->OpenChart(0);
    ASSERT_NE(chart, nullptr);
    chart->RangeButton(ChartView::Range::Year)->click();
    // Counted in the range of a year, so that the comparison at the end proves two things: the
    // chart reads the history again by itself after the fill, and it keeps the chosen range.
    const qsizetype shownBefore = chart->Chart()->Shown().size();
    chart->FillButton()->click();
    // The button must go off within the click itself; otherwise the wait below could end before
    // the fill has begun.
    EXPECT_FALSE(chart->FillButton()->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return chart->FillButton()->isEnabled(); }, 20000));
    EXPECT_TRUE(chart->FillText().endsWith("frühere Kurse geladen.")) << chart->FillText().toStdString();
    EXPECT_GT(chart->Chart()->Shown().size(), shownBefore + 300) << "the year's closes, in the range shown";
    chart->close();
}
