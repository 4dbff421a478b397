#pragma once
#include "history/FetchedQuotes.h"

class WatchList;

// Collects the figures that one quote run stores into the watch list and
// hands them to the price history's writer when the run ends (one
// transaction per run, on the writer's thread: the run goes on at once).
class QuoteHistoryRun {
public:
    // Under the watch list's lock, right after StoreQuote put a record's slots
    // into the entry at index (nothing happens for -1, no entry): keeps the
    // entry's symbol and currency, the time and the record's figures, as copies of their own.
    void Add(const WatchList& watchList, qsizetype index, const QString* slots);
    // Without the lock: reads the figures as numbers and hands them over.
    void Store();

private:
    FetchedQuotes fetched;
};
