#pragma once
#include "history/HistoryQuote.h"

#include <QString>
#include <QStringView>
#include <array>
#include <vector>

// The figures of a quote run's securities as the run stored them into the
// watch list, still as the service's texts, with the time of each fetch
// (seconds since 1970 UTC). Every record's symbol, five figures and currency
// are copied one after the other into one text for the whole run: no
// allocation a record, and nothing shared with the document, whose texts
// other threads replace meanwhile. Made by the run, then moved to the
// history's writer, which alone reads it.
class FetchedQuotes {
public:
    void Reserve(qsizetype records);
    void Add(const QString& symbol, const QString& price, const QString& change, const QString& previousClose,
             const QString& low, const QString& high, qint64 time, const QString& currency = {});

    qsizetype Size() const { return qsizetype(records.size()); }
    bool IsEmpty() const { return records.empty(); }
    QStringView Symbol(qsizetype i) const { return Part(i, 0); }
    QStringView Price(qsizetype i) const { return Part(i, 1); }
    qint64 Time(qsizetype i) const { return records[size_t(i)].time; }
    // Record i's figures as numbers (NaN where a text is no number).
    HistoryQuote Read(qsizetype i) const;

private:
    static constexpr int kParts = 7; // symbol, price, change, previous close, low, high, currency
    struct Record {
        qint64 time;
        std::array<int, kParts> ends; // in texts, each part's end
    };
    QStringView Part(qsizetype i, int part) const {
        const Record& r = records[size_t(i)];
        const int from =
            part == 0 ? (i == 0 ? 0 : records[size_t(i - 1)].ends[kParts - 1]) : r.ends[size_t(part - 1)];
        return QStringView(texts).mid(from, r.ends[size_t(part)] - from);
    }

    QString texts;
    std::vector<Record> records;
};
