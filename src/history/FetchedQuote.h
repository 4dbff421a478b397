#pragma once
#include "history/HistoryQuote.h"

#include <QString>
#include <QStringView>
#include <array>

// The figures of one security as a quote run stored them into the watch
// list, still as the service's texts, with the time of the fetch (seconds
// since 1970 UTC). The symbol and the five texts are copied (with the currency) into one text
// of their own, one after the other: one allocation a record, and nothing
// shared with the document, whose texts other threads replace meanwhile.
class FetchedQuote {
public:
    FetchedQuote() = default;
    FetchedQuote(const QString& symbol, const QString& price, const QString& change,
                 const QString& previousClose, const QString& low, const QString& high, qint64 time,
                 const QString& currency = {});

    QStringView Symbol() const { return Part(0); }
    QStringView Price() const { return Part(1); }
    qint64 Time() const { return time; }

    // The figures as numbers (NaN where a text is no number).
    HistoryQuote Read() const;

private:
    QStringView Part(int i) const {
        const int from = i == 0 ? 0 : ends[size_t(i - 1)];
        return QStringView(texts).mid(from, ends[size_t(i)] - from);
    }

    QString texts;
    std::array<int, 7> ends{}; // symbol, price, change, previous close, low, high, currency
    qint64 time = 0;
};
