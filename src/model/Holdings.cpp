/*
 * Works out what a holding is worth and writes figures as German text. Of turns a quantity, a buy
 * price and a price text into optional figures, Totals adds these up over several holdings, and
 * DepotLine writes the sums as one line. Numbers pass through GermanFixed for rounding, except in
 * GermanNumber, which keeps the digits a value has.
 */
#include "model/Holdings.h"

#include "text/FigureText.h"

#include <QLocale>
#include <cmath>

namespace {
const QLocale& German() {
    static const QLocale locale(QLocale::German, QLocale::Germany);
    return locale;
}
} // namespace

std::optional<double> HoldingFigures::GainPercent() const {
    if (!gain || !cost || *cost == 0)
        return std::nullopt;
    // Dividing by the absolute cost lets the sign follow the gain: quantity -10, bought at 50 and
    // now at 40, has gain 100 and cost -500, which gives +20.
    return *gain / std::abs(*cost) * 100.0;
}

namespace Holdings {

HoldingFigures Of(const std::optional<double>& quantity, const std::optional<double>& buyPrice,
                  const QString& price) {
    HoldingFigures figures;
    const std::optional<double> now = FigureText::Read(price);
    if (!quantity || !now)
        return figures;
    figures.value = *quantity * *now;
    // Cost and gain are set together or not at all; Totals::Add counts a gain only when both are
    // there.
    if (buyPrice) {
        figures.cost = *quantity * *buyPrice;
        figures.gain = *quantity * (*now - *buyPrice);
    }
    return figures;
}

void Totals::Add(const HoldingFigures& figures) {
    if (figures.value) {
        value += *figures.value;
        ++valued;
    }
    // A holding without a buy price adds to value only, so that the percentage sets gains against
    // their own costs.
    if (figures.gain && figures.cost) {
        gain += *figures.gain;
        cost += *figures.cost;
        ++gained;
    }
}

std::optional<double> Totals::GainPercent() const {
    if (gained == 0 || cost == 0)
        return std::nullopt;
    // Weighted by cost: a gain of 10 on 100 and of 0 on 300 give 2.5, not the mean of 10 and 0.
    return gain / std::abs(cost) * 100.0;
}

// The one way our own figures are written: German, rounded to the decimals,
// and a value that rounds to zero never shows as "-0,00".
QString GermanFixed(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::round(value * scale) / scale;
    // -0.004 with two decimals rounds to -0.0, which compares equal to 0, so the literal 0.0 takes
    // its place and the minus sign is gone.
    return German().toString(rounded == 0 ? 0.0 : rounded, 'f', decimals);
}

QString GermanSigned(double value, int decimals) {
    const QString number = GermanFixed(value, decimals);
    return number.startsWith(QLatin1Char('-')) ? number : QLatin1Char('+') + number;
}

QString GermanAmount(double value) {
    return GermanFixed(value, 2);
}

QString GermanSigned(double value) {
    return GermanSigned(value, 2);
}

QString GermanPercent(double percent) {
    return GermanSigned(percent, 1) + QStringLiteral(" %");
}

int PriceDecimals(double price) {
    // Two, as prices are written; a penny price keeps the digits it has.
    for (int decimals = 2; decimals < 4; ++decimals) {
        const double scale = std::pow(10.0, decimals);
        // The tolerance absorbs binary rounding errors: 0.125 is off by about 0.005 at two
        // decimals but fits at three.
        if (std::abs(std::round(price * scale) / scale - price) < 1e-9)
            return decimals;
    }
    return 4;
}

QString GermanPrice(double price) {
    return GermanFixed(price, PriceDecimals(price));
}

QString GermanPriceText(const QString& text) {
    const std::optional<double> price = FigureText::Read(text);
    return price ? GermanPrice(*price) : text;
}

QString GermanChangeText(const QString& text) {
    const std::optional<double> change = FigureText::Read(text);
    // The decimals come from the change itself, not from the price it belongs to.
    return change ? GermanSigned(*change, PriceDecimals(*change)) : text;
}

QString GermanNumber(double value) {
    return German().toString(value, 'f', QLocale::FloatingPointShortest);
}

QString GainText(double gain, const std::optional<double>& percent) {
    QString text = GermanSigned(gain);
    if (percent)
        text += QStringLiteral(" (") + GermanPercent(*percent) + QLatin1Char(')');
    return text;
}

QString DepotLine(const Totals& totals) {
    if (totals.valued == 0)
        return {};
    QString line = QStringLiteral("Depot: ") + GermanAmount(totals.value);
    // Asks for the count, not the sum, so gains that cancel out still show as "+0,00".
    if (totals.gained > 0)
        line += QStringLiteral(" · ") + GainText(totals.gain, totals.GainPercent());
    return line;
}

} // namespace Holdings
