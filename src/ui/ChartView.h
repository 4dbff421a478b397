#pragma once
#include "history/HistoryPoint.h"
#include "model/PriceAlert.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

// The price chart of one security, painted with QPainter: the prices of the
// chosen range as a line, a time axis below and a price axis on the left with
// German numbers, the previous close as a thin grey line, and the buy price
// and the alert marks when the user set them.
//
// The price axis is chosen for the prices: a mark far away from them would
// squash the curve, so it is shown as an arrow with its label at the edge it
// lies beyond. The marks' labels are stacked so that none covers another.
// Under the mouse a readout tells the time and price of the nearest point and
// its change against the previous close.
//
// Long series are drawn per pixel column (lowest and highest price of each),
// so 100,000 points paint as fast as a few hundred.
class ChartView : public QWidget {
    Q_OBJECT
public:
    enum class Range { Day, Week, Month, Year, All };

    // The horizontal lines besides the prices.
    struct Marks {
        std::optional<double> previousClose;
        std::optional<double> buyPrice;
        AlertMarks alerts;
    };

    static const QColor PriceColour;
    static const QColor PreviousCloseColour;
    static const QColor BuyColour;
    static const QColor AlertColour;

    explicit ChartView(QWidget* parent = nullptr);

    // The whole stored series, oldest first.
    void SetSeries(QList<HistoryPoint> points);
    void SetMarks(const Marks& marks);
    void SetRange(Range range);
    Range CurrentRange() const { return range; }
    // The points of the current range, oldest first: what is drawn and exported.
    const QList<HistoryPoint>& Shown() const { return shown; }

    // Where the prices are drawn, in widget coordinates.
    QRect PlotArea() const { return plot; }
    // The position of a price and of a time in the plot area.
    int YOf(double price) const;
    int XOf(qint64 time) const;

    // The points of a range: Tag the last trading day, Woche, Monat and Jahr
    // back from the newest point, Alles everything.
    static QList<HistoryPoint> InRange(const QList<HistoryPoint>& all, Range range);
    // About wanted round steps between low and high; decimals: how many the labels need.
    static QList<double> PriceTicks(double low, double high, int wanted, int* decimals);
    // 1.234,5 with the given decimals.
    static QString PriceLabel(double value, int decimals);
    // Round local times between from and to (seconds since 1970), about wanted
    // of them, and the format their labels are written in.
    static QList<qint64> TimeTicks(qint64 from, qint64 to, int wanted, QString* format);
    // The horizontal lines to draw for the marks: value, colour, label.
    struct Line {
        double price;
        QColor colour;
        QString label;
    };
    static QList<Line> MarkLines(const Marks& marks);

    // A mark's label as laid out: where its text goes, and at which edge it
    // stands when its price lies off the axis (0 on the axis, -1 above, +1 below).
    struct Label {
        Line line;
        QRect rect;
        int offScale = 0;
    };
    // The labels of the marks as the last layout placed them.
    const QList<Label>& Labels() const { return labels; }
    // Whether a price lies on the axis; a mark off it stands at the edge.
    bool InScale(double price) const { return price >= low && price <= high; }
    // Places labels wanted with their bottom at the given rows so that none
    // covers another and all stay within the area (as far as it has room).
    static QList<QRect> StackedLabels(const QList<QRect>& wanted, const QRect& area);

    // "10.03.2026 14:30   105,00   +7,00 (+7,1 %) zum Vortag"; without the
    // change when there is no previous close.
    static QString ReadoutText(const HistoryPoint& point, std::optional<double> previousClose);
    // The readout for the pointer at column x, "" off the plot or without points.
    QString ReadoutAt(int x) const;
    // The readout shown now, "" when the pointer is not over the plot.
    QString CurrentReadout() const { return ReadoutAt(hoverX); }
    int HoverX() const { return hoverX; }
    // The shown point nearest to a column of the plot, -1 without points.
    qsizetype IndexAt(int x) const;
    // The close of the trading day before the point's day: for the newest day
    // the list's previous close when it has one, else the last stored price
    // of an earlier day.
    std::optional<double> PreviousCloseOf(const HistoryPoint& point) const;

    QSize sizeHint() const override { return {640, 400}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // The scales and the plot area for the shown points, the marks and the size.
    void Layout();
    // The axis' low and high for the prices and the marks near enough to them.
    void ChooseScale();
    void PlaceLabels();
    void PaintMarkLines(QPainter& painter) const;
    void PaintLabels(QPainter& painter) const;
    void PaintReadout(QPainter& painter) const;

    QList<HistoryPoint> all;
    QList<HistoryPoint> shown;
    Marks marks;
    Range range = Range::Day;
    // The scales of the last layout.
    double low = 0, high = 1;
    qint64 first = 0, last = 1;
    QRect plot;
    QList<Label> labels;
    int hoverX = -1; // the pointer's column on the plot, -1 none
};
