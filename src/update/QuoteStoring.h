#pragma once
#include "history/QuoteHistoryRun.h"
#include "model/WatchList.h"

#include <vector>

// What follows the storing of fetched figures, in one place for every kind
// of run: each record goes to its entry (WatchList::StoreQuotes), the entry's
// alerts look at the new price, then(record, index) runs (index -1: no
// entry took it), and the figures go with the currency then set to the
// run's history hand-over. The caller holds the WatchList's lock.
template <typename Record, typename Then>
void StoreFetchedQuotes(WatchList& watchList, const std::vector<Record>& records, QuoteHistoryRun& history,
                        Then then) {
    watchList.StoreQuotes(records, [&](const Record& r, qsizetype index) {
        watchList.CheckAlerts(index);
        then(r, index); // sets the entry's currency, which the history keeps
        history.Add(watchList, index, r.slots.data());
    });
}

template <typename Record>
void StoreFetchedQuotes(WatchList& watchList, const std::vector<Record>& records, QuoteHistoryRun& history) {
    StoreFetchedQuotes(watchList, records, history, [](const Record&, qsizetype) {});
}
