#pragma once
#include <QString>
#include <limits>

// The figures of one security as one quote run fetched them, as numbers
// (NaN where the text was no number), with the time of the fetch in seconds
// since 1970 UTC.
struct HistoryQuote {
    static constexpr double NoNumber = std::numeric_limits<double>::quiet_NaN();

    QString symbol;
    qint64 time = 0;
    double price = NoNumber;
    double change = NoNumber;
    double high = NoNumber;
    double low = NoNumber;
    double previousClose = NoNumber;
    QString currency; // as the source gives it ("GBp", "USD"); "" when it names none
};
