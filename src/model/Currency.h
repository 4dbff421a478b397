#pragma once
#include <QString>

// Currency codes as the sources give them ("EUR", "USD", "GBp"). Some
// exchanges quote in a hundredth of their currency: "GBp" and "GBX" are pence
// (GBP), "ZAc" and "ZAX" South African cents (ZAR), "ILA" agorot (ILS). A price
// in one of them is divided by 100 before it is converted; it is shown as the
// source gives it.
namespace Currency {

// The currency a code counts in: "GBP" for "GBp" and "GBX", the code itself
// (in capitals) for every other.
QString MajorOf(const QString& code);
// How many of the code's units make one of MajorOf(code): 100 for the minor
// units above, else 1.
double UnitsPerMajor(const QString& code);
// The sign an amount is written with: "€", "$", "£", "¥", else the code
// ("CHF", "DKK").
QString SignOf(const QString& major);
// "1.234,56 €", "-12,00 $", "1.000,00 CHF".
QString Amount(double value, const QString& major);
// "+1.234,56 €" (a sum that rounds to 0 gets the plus sign).
QString Signed(double value, const QString& major);

} // namespace Currency
