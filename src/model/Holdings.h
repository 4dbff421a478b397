#pragma once
#include <QString>
#include <optional>

// What a holding is worth: quantity × price, and the gain against the buy
// price. The figures the sources deliver stay text as stored; what is computed
// here is written the German way (thousands points, decimal comma).
struct HoldingFigures {
    std::optional<double> value; // quantity × price
    std::optional<double> gain;  // quantity × (price − buy price)
    std::optional<double> cost;  // quantity × buy price

    // The gain in percent of the cost; none when there is no cost to compare with.
    std::optional<double> GainPercent() const;
};

namespace Holdings {
// The figures of one security; all empty without a quantity or without a price
// that reads as a number (FigureText), and no gain without a buy price.
HoldingFigures Of(const std::optional<double>& quantity, const std::optional<double>& buyPrice,
                  const QString& price);

// Sums over several holdings (a category, the whole list).
struct Totals {
    double value = 0;
    double gain = 0;
    double cost = 0;
    int valued = 0; // holdings with a value
    int gained = 0; // holdings with a gain
    void Add(const HoldingFigures& figures);
    std::optional<double> GainPercent() const;
};

// Every figure of ours (sums, prices, changes, the chart's axis) is written
// by GermanFixed: 1.234,5 with the given decimals, never "-0,00".
QString GermanFixed(double value, int decimals);
// +1.234,56 or -1.234,56 (a value that rounds to 0 gets the plus sign)
QString GermanSigned(double value, int decimals);
// 12.345,67: a sum of money
QString GermanAmount(double value);
// +1.234,56 (two decimals)
QString GermanSigned(double value);
// +11,1 %
QString GermanPercent(double percent);
// The decimals a price is written with: 2, up to 4 when it has more (0,0053).
int PriceDecimals(double price);
// 101,50; 0,0053
QString GermanPrice(double price);
// A source's price or change as text ("1,234.5", "+0.30") written as our
// figures ("1.234,50", "+0,30"); a text that is no figure ("n/a") stays.
QString GermanPriceText(const QString& text);
QString GermanChangeText(const QString& text);
// A number the user gave, as few decimals as it has: 120, 12,5, 1.234,5
QString GermanNumber(double value);
// +1.234,56 (+11,1 %), without the bracket when there is no percent.
QString GainText(double gain, const std::optional<double>& percent);
// "Depot: 12.345,67 · +1.234,56 (+11,1 %)"; "" when nothing has a value.
QString DepotLine(const Totals& totals);
} // namespace Holdings
