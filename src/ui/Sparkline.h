#pragma once
#include "QuoteColumn.h"
#include "history/HistoryPoint.h"

#include <QList>
#include <QMetaType>

class QPainter;
class QRect;

// The small chart of the "Verlauf" column: the prices of a security's last
// trading day as one line across the cell, green when the day's change is not
// negative, red when it is.
struct SparklineSeries {
    QList<HistoryPoint> points; // oldest first
    bool falling = false;
};
Q_DECLARE_METATYPE(SparklineSeries)

class Sparkline {
public:
    // The column for the list's table: its value is taken from the recent
    // prices kept in memory (never from the file), its painter draws them.
    static QuoteColumn Column();

    // Draws the line into the cell, narrowed by a small margin: the lowest
    // price at the bottom, the highest at the top, time from left to right.
    // Fewer than two points draw nothing.
    static void Paint(QPainter& painter, const QRect& cell, const SparklineSeries& series,
                      const QuoteColumn::PaintState& state);
};
