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

// 12.345,67
QString GermanAmount(double value);
// +1.234,56 or -1.234,56 (a sum that rounds to 0 gets the plus sign)
QString GermanSigned(double value);
// +11,1 %
QString GermanPercent(double percent);
// 1.234,5 with the given decimals (a price axis' steps)
QString GermanFixed(double value, int decimals);
// A number the user gave, as few decimals as it has: 120, 12,5, 1.234,5
QString GermanNumber(double value);
// +1.234,56 (+11,1 %), without the bracket when there is no percent.
QString GainText(double gain, const std::optional<double>& percent);
// "Depot: 12.345,67 · +1.234,56 (+11,1 %)"; "" when nothing has a value.
QString DepotLine(const Totals& totals);
} // namespace Holdings
