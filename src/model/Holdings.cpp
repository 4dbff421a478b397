#include "model/Holdings.h"

#include "text/FigureText.h"

#include <QLocale>
#include <cmath>

namespace {
const QLocale& German() {
    static const QLocale locale(QLocale::German, QLocale::Germany);
    return locale;
}

double RoundedToCents(double value) {
    return std::round(value * 100.0) / 100.0;
}
} // namespace

std::optional<double> HoldingFigures::GainPercent() const {
    if (!gain || !cost || *cost == 0)
        return std::nullopt;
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
    if (figures.gain && figures.cost) {
        gain += *figures.gain;
        cost += *figures.cost;
        ++gained;
    }
}

std::optional<double> Totals::GainPercent() const {
    if (gained == 0 || cost == 0)
        return std::nullopt;
    return gain / std::abs(cost) * 100.0;
}

QString GermanAmount(double value) {
    const double rounded = RoundedToCents(value);
    return German().toString(rounded == 0 ? 0.0 : rounded, 'f', 2);
}

QString GermanSigned(double value) {
    const double rounded = RoundedToCents(value);
    if (rounded < 0)
        return German().toString(rounded, 'f', 2);
    return QLatin1Char('+') + German().toString(rounded == 0 ? 0.0 : rounded, 'f', 2);
}

QString GermanPercent(double percent) {
    const double rounded = std::round(percent * 10.0) / 10.0;
    const QString number = German().toString(rounded == 0 ? 0.0 : rounded, 'f', 1);
    return (rounded < 0 ? number : QLatin1Char('+') + number) + QStringLiteral(" %");
}

QString GermanFixed(double value, int decimals) {
    return German().toString(value, 'f', decimals);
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
    if (totals.gained > 0)
        line += QStringLiteral(" · ") + GainText(totals.gain, totals.GainPercent());
    return line;
}

} // namespace Holdings
