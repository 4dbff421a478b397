#pragma once
#include "QuoteColumn.h"
#include "model/Holdings.h"

#include <QList>

class QPainter;
class QRect;

namespace HoldingColumns {
// The column ids.
inline const QString ValueId = QStringLiteral("value");
inline const QString GainId = QStringLiteral("gain");

// "Wert" (quantity × price) and "Gewinn" (quantity × (price − buy price) with
// its percent, red or green), for the column choice of "Kurse".
QList<QuoteColumn> Columns();

// A heading's sum in the "Wert" column: the values of the securities below it
// up to the next heading; "" when none of them has one.
QString CategoryValue(const QList<HoldingFigures>& figuresBelow);

// The bell of a row whose alert fired, centred in the area (the row's icon area).
void PaintBell(QPainter& painter, const QRect& area);
} // namespace HoldingColumns
