#pragma once
#include "history/HistoryQuote.h"

#include <QString>

// The figures of one security as a quote run stored them into the watch
// list, still as the service's texts, with the time of the fetch (seconds
// since 1970 UTC).
struct FetchedQuote {
    QString symbol, price, change, previousClose, low, high;
    qint64 time = 0;

    // The figures as numbers (NaN where a text is no number).
    HistoryQuote Read() const;
};
