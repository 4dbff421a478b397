/*
 * Converts amounts through one table of units per euro. Convert and RateText first reduce a code
 * to its major currency, then both rely on Rate, which crosses two PerEuro values.
 */
#include "model/ExchangeRates.h"

#include "model/Currency.h"
#include "model/Holdings.h"

std::optional<double> ExchangeRates::PerEuro(const QString& major) const {
    if (major == QLatin1String("EUR"))
        return 1.0;
    const auto it = perEuro_.constFind(major);
    if (it == perEuro_.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<double> ExchangeRates::Rate(const QString& from, const QString& to) const {
    // The same currency on both sides needs no entry in the table.
    if (from == to)
        return 1.0;
    const std::optional<double> a = PerEuro(from);
    const std::optional<double> b = PerEuro(to);
    if (!a || !b)
        return std::nullopt;
    // With USD at 1.25 and GBP at 0.8 per euro, one USD is 0.8 / 1.25 = 0.64 GBP.
    return *b / *a;
}

std::optional<double> ExchangeRates::Convert(double amount, const QString& code, const QString& to) const {
    const std::optional<double> rate = Rate(Currency::MajorOf(code), to);
    if (!rate)
        return std::nullopt;
    return amount / Currency::UnitsPerMajor(code) * *rate;
}

QString ExchangeRates::RateText(const QString& code, const QString& to) const {
    const QString from = Currency::MajorOf(code);
    if (from == to)
        return {};
    // Asked the other way round than in Convert: the text tells how much of the quoted currency
    // one unit of the target buys.
    const std::optional<double> rate = Rate(to, from);
    if (!rate)
        return {};
    QString text = QStringLiteral("1 %1 = %2 %3").arg(to, Holdings::GermanFixed(*rate, 4), from);
    if (!sourceName.isEmpty() && day.isValid())
        text += QStringLiteral(", %1 vom %2").arg(sourceName, day.toString(QStringLiteral("dd.MM.yyyy")));
    return text;
}
