#pragma once
#include "model/ExchangeRates.h"
#include "model/Holdings.h"

#include <QList>
#include <QString>

struct StockData;

// A holding valued in the depot's currency. The value and the gain of its
// own ("Wert" and "Gewinn" in the security's quoting: pence for a London
// share) are converted at the rate of the day; the buy price is taken in the
// same quoting, so the gain too is converted at today's rate.
struct DepotHolding {
    HoldingFigures own;  // in the security's own currency, as quoted
    HoldingFigures base; // in the depot's currency; empty when left out
    QString currency;    // as the source gives it, "" when it names none (taken as the depot's)
    // It has a value of its own but none in the depot's currency; why
    // ("Kein Wechselkurs für IDR").
    bool leftOut = false;
    QString reason;
    QString rateText; // "1 EUR = 1,0163 USD, EZB vom 08.07.2022"; "" without conversion
};

namespace DepotValue {

// The holding of one security: quantity and buy price from stock, the price
// and its currency as stored. base: the depot's currency (a major one).
DepotHolding Of(const StockData& stock, const QString& price, const QString& currency,
                const ExchangeRates& rates, const QString& base);

// The sums in the depot's currency, and what was left out of them.
struct Totals {
    Holdings::Totals sums;
    int leftOut = 0;
    // Per currency without a rate (in the order first met), the symbols left out.
    QList<std::pair<QString, QStringList>> missingRates;
    void Add(const QString& symbol, const DepotHolding& holding);
};

// "Depot: 12.345,67 € · +1.234,56 € (+11,1 %)"; "" when nothing has a value.
QString DepotLine(const Totals& totals, const QString& base);
// One sentence per currency without a rate: "Kein Wechselkurs für IDR:
// WSKT.JK ist nicht im Depotwert." (several symbols: "A, B sind nicht ...").
QStringList MissingRateNotes(const Totals& totals);

} // namespace DepotValue
