/*
 * Values single holdings in the depot's currency and adds them up. Of returns either converted
 * figures or, without a rate, a holding marked as left out. Totals::Add takes the first kind into
 * the sums and files the symbol of the second under its missing currency; DepotLine and
 * MissingRateNotes then turn those two results into text.
 */
#include "model/DepotValue.h"

#include "model/Currency.h"
#include "model/QuoteEntry.h"

namespace DepotValue {

DepotHolding Of(const StockData& stock, const QString& price, const QString& currency,
                const ExchangeRates& rates, const QString& base) {
    DepotHolding h;
    h.currency = currency;
    h.own = Holdings::Of(stock.quantity, stock.buyPrice, price);
    // A holding without a value of its own is not left out: its base figures stay empty and no
    // missing rate is reported for it.
    if (!h.own.value)
        return h;
    // A source that names no currency is taken to quote in the depot's, as
    // the program always took every figure; the shipped ones all name theirs.
    const QString code = currency.isEmpty() ? base : currency;
    const QString major = Currency::MajorOf(code);
    // Settled before converting, so that below a base figure is empty only where the security's
    // own figure is.
    if (!rates.Rate(major, base)) {
        h.leftOut = true;
        h.reason = QStringLiteral("Kein Wechselkurs für %1").arg(major);
        return h;
    }
    const auto convert = [&](const std::optional<double>& v) -> std::optional<double> {
        return v ? rates.Convert(*v, code, base) : std::nullopt;
    };
    h.base.value = convert(h.own.value);
    h.base.gain = convert(h.own.gain);
    h.base.cost = convert(h.own.cost);
    h.rateText = rates.RateText(code, base);
    return h;
}

void Totals::Add(const QString& symbol, const DepotHolding& holding) {
    if (!holding.leftOut) {
        sums.Add(holding.base);
        return;
    }
    ++leftOut;
    // The currency is not empty here: Of takes an unnamed one as the depot's, which converts to
    // itself at 1.
    const QString major = Currency::MajorOf(holding.currency);
    // A plain search through the list keeps the currencies in the order first met, which the notes
    // follow.
    for (auto& [code, symbols] : missingRates)
        if (code == major) {
            symbols.append(symbol);
            return;
        }
    missingRates.append({major, {symbol}});
}

QString DepotLine(const Totals& totals, const QString& base) {
    const Holdings::Totals& t = totals.sums;
    if (t.valued == 0)
        return {};
    QString line = QStringLiteral("Depot: ") + Currency::Amount(t.value, base);
    if (t.gained > 0) {
        line += QStringLiteral(" · ") + Currency::Signed(t.gain, base);
        if (const std::optional<double> percent = t.GainPercent())
            line += QStringLiteral(" (") + Holdings::GermanPercent(*percent) + QLatin1Char(')');
    }
    return line;
}

QStringList MissingRateNotes(const Totals& totals) {
    QStringList notes;
    // One arg call fills all three places at once, so a "%" in a symbol is not taken for a place
    // to fill.
    for (const auto& [code, symbols] : totals.missingRates)
        notes.append(QStringLiteral("Kein Wechselkurs für %1: %2 %3 nicht im Depotwert.")
                         .arg(code, symbols.join(QStringLiteral(", ")),
                              symbols.size() == 1 ? QStringLiteral("ist") : QStringLiteral("sind")));
    return notes;
}

} // namespace DepotValue
