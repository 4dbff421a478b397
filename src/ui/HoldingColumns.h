#pragma once
#include "QuoteColumn.h"
#include "model/DepotValue.h"
#include "model/Holdings.h"

#include <QList>

class QPainter;
class QRect;

namespace HoldingColumns {
// The column ids.
inline const QString ValueId = QStringLiteral("value");
inline const QString GainId = QStringLiteral("gain");

inline const QString CurrencyId = QStringLiteral("currency");

// "Wert" (quantity × price) and "Gewinn" (quantity × (price − buy price) with
// its percent, red or green) in the depot's currency with its sign ("–" for a
// holding without a rate), and "Währung" (the security's own, as the source
// gives it), for the column choice of "Kurse".
QList<QuoteColumn> Columns();

// The rates and the depot's currency the columns value at; set on the GUI
// thread before the rows are made (the columns' texts are made there too).
void SetDepot(const ExchangeRates& rates, const QString& base);
const QString& DepotCurrency();
// A security's holding in the depot's currency at those rates.
DepotHolding HoldingOf(const QuoteEntry& e);

// A heading's sum in the "Wert" column: the values of the securities below it
// up to the next heading, in the depot's currency; "" when none of them has one.
QString CategoryValue(const QList<DepotHolding>& below);

// The bell of a row whose alert fired, centred in the area (the row's icon area).
void PaintBell(QPainter& painter, const QRect& area);
} // namespace HoldingColumns
