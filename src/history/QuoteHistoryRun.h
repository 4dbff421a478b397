#pragma once
#include "history/HistoryQuote.h"

#include <QList>

class WatchList;

// Collects the figures that one quote run stores into the watch list and
// hands them to the price history when the run ends: one transaction per run,
// on the run's own thread.
class QuoteHistoryRun {
public:
    // Under the watch list's lock, right after StoreQuote put a record's slots
    // into the entry at index (nothing happens for -1, no entry): keeps the
    // entry's symbol, the time and the record's figures, as copies of their own.
    void Add(const WatchList& watchList, qsizetype index, const QString* slots);
    // Without the lock: reads the figures as numbers and writes them.
    void Store();

private:
    struct Fetched {
        QString symbol, price, change, previousClose, low, high;
        qint64 time;
    };
    QList<Fetched> fetched;
};
