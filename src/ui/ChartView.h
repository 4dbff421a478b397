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

    QSize sizeHint() const override { return {640, 400}; }

    // The tops of labels of this height that want to stand at wanted (in any
    // order), moved apart as little as needed so that none covers another,
    // all within top..bottom where they fit. Same order as wanted.
    static QList<int> LabelTops(const QList<int>& wanted, int height, int top, int bottom);
    // A mark far from the prices (more than half their span away) is not in
    // the price axis: it is marked at the plot's edge instead.
    bool InScale(double price) const { return price >= low && price <= high; }
    // The readout for the pointer at x: the time and price of the nearest
    // point, with the change against the previous close ("" off the plot).
    QString ReadoutAt(int x) const;
    int HoverX() const { return hoverX; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // The scales and the plot area for the shown points, the marks and the size.
    void Layout();

    QList<HistoryPoint> all;
    QList<HistoryPoint> shown;
    Marks marks;
    Range range = Range::Day;
    // The scales of the last layout.
    double low = 0, high = 1;
    qint64 first = 0, last = 1;
    QRect plot;
    int hoverX = -1; // the pointer's column on the plot, -1 none
};
