/*
 * Supplies the list's columns for value, gain and currency of a holding, the value text of a
 * category and the bell picture. The amounts rest on one shared set of exchange rates and a base
 * currency, kept here and replaced by SetDepot. The column texts are functions that read this set
 * when they are called, so columns already handed out follow a new depot currency without being
 * built again.
 */
#include "HoldingColumns.h"

#include "model/Currency.h"
#include "model/Holdings.h"
#include "model/QuoteEntry.h"

#include <QPainter>
#include <QPainterPath>

namespace HoldingColumns {

namespace {
struct Depot {
    ExchangeRates rates;
    QString base = QStringLiteral("EUR");
};
// Created on first use; until SetDepot is called, the base is EUR with default-constructed rates.
Depot& TheDepot() {
    static Depot depot;
    return depot;
}
} // namespace

void SetDepot(const ExchangeRates& rates, const QString& base) {
    TheDepot().rates = rates;
    TheDepot().base = base;
}

const QString& DepotCurrency() {
    return TheDepot().base;
}

// Worked out anew on each call and not stored, so it fits the entry's present price and the
// present rates.
DepotHolding HoldingOf(const QuoteEntry& e) {
    return DepotValue::Of(e.Stock(), e.Quote().price, e.Quote().currency, TheDepot().rates, TheDepot().base);
}

QList<QuoteColumn> Columns() {
    QuoteColumn value;
    value.id = ValueId;
    value.header = QStringLiteral("Wert");
    value.startWidth = 70;
    value.optional = true;
    value.alignment = Qt::AlignRight;
    value.figure = true;
    value.elide = true;
    value.text = [](const QuoteEntry& e) {
        // Three cases look different: no quantity leaves the cell empty, a holding left out of the
        // depot shows a dash, and one without a value is empty again.
        if (!e.Stock().quantity)
            return QString();
        const DepotHolding h = HoldingOf(e);
        if (h.leftOut)
            return QStringLiteral("–");
        return h.base.value ? Currency::Amount(*h.base.value, DepotCurrency()) : QString();
    };
    QuoteColumn gain;
    gain.id = GainId;
    gain.header = QStringLiteral("Gewinn");
    gain.startWidth = 110;
    gain.optional = true;
    // Left: as the last column it stretches to the list's edge.
    gain.alignment = Qt::AlignLeft;
    gain.colour = QuoteColumn::Colour::Signed;
    gain.figure = true;
    gain.elide = true;
    gain.text = [](const QuoteEntry& e) {
        if (!e.Stock().quantity)
            return QString();
        const DepotHolding h = HoldingOf(e);
        // A left-out holding stays empty here; the dash in the value column already tells of it.
        if (h.leftOut || !h.base.gain)
            return QString();
        QString text = Currency::Signed(*h.base.gain, DepotCurrency());
        // The percentage can be missing while the gain is known; then the amount stands alone.
        if (const std::optional<double> percent = h.base.GainPercent())
            text += QStringLiteral(" (") + Holdings::GermanPercent(*percent) + QLatin1Char(')');
        return text;
    };
    QuoteColumn currency;
    currency.id = CurrencyId;
    currency.header = QStringLiteral("Währung");
    currency.startWidth = 40;
    currency.optional = true;
    currency.text = [](const QuoteEntry& e) { return e.Quote().currency; };
    return {value, gain, currency};
}

// Empty when no holding below has a value, so that a category without values does not look like
// one worth 0.
QString CategoryValue(const QList<DepotHolding>& below) {
    Holdings::Totals totals;
    for (const DepotHolding& h : below)
        totals.Add(h.base);
    return totals.valued > 0 ? Currency::Amount(totals.value, DepotCurrency()) : QString();
}

void PaintBell(QPainter& painter, const QRect& area) {
    // Leaves a pixel above and below and stops at 16: an area 20 wide and 30 high gives min(28,
    // 20, 16) = 16, one 12 high at most 10. Below 6 nothing is drawn.
    const int size = std::min({area.height() - 2, area.width(), 16});
    if (size < 6)
        return;
    // Centres the square: a size of 16 in a width of 20 starts 2 pixels from the left.
    const QRectF box(area.left() + (area.width() - size) / 2.0, area.top() + (area.height() - size) / 2.0,
                     size, size);
    const double w = box.width(), h = box.height(), x = box.left(), y = box.top();
    QPainterPath bell;
    // Points are fractions of the square, so the shape scales with it. The outline runs from the
    // top down the left side, along the rim and back up to its start.
    bell.moveTo(x + w * 0.5, y + h * 0.08);
    bell.cubicTo(x + w * 0.2, y + h * 0.08, x + w * 0.22, y + h * 0.45, x + w * 0.18, y + h * 0.62);
    bell.lineTo(x + w * 0.06, y + h * 0.78);
    bell.lineTo(x + w * 0.94, y + h * 0.78);
    bell.lineTo(x + w * 0.82, y + h * 0.62);
    bell.cubicTo(x + w * 0.78, y + h * 0.45, x + w * 0.8, y + h * 0.08, x + w * 0.5, y + h * 0.08);
    // The caller's pen, brush and render hints come back with restore().
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(120, 80, 0), 1));
    painter.setBrush(QColor(255, 190, 0));
    painter.drawPath(bell);
    // The clapper reaches from 0.78, the rim's height, to 0.98 and so stays inside the square.
    painter.drawEllipse(QPointF(x + w * 0.5, y + h * 0.88), w * 0.1, h * 0.1);
    painter.restore();
}

} // namespace HoldingColumns
