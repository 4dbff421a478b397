#include "history/QuoteHistoryRun.h"

#include "history/HistoryRecorder.h"
#include "model/WatchList.h"

#include <QDateTime>

void QuoteHistoryRun::Add(const WatchList& watchList, qsizetype index, const QString* slots) {
    if (index < 0 || index >= watchList.entries.size())
        return;
    if (fetched.isEmpty())
        fetched.reserve(watchList.entries.size() - index); // one allocation for the run's figures
    // Shared with the document's texts (Qt counts the references atomically):
    // a copy of each would cost the run more than the write it feeds.
    fetched.append(FetchedQuote{watchList.entries[index]->symbol, slots[PriceSlot], slots[ChangeSlot],
                                slots[PreviousCloseSlot], slots[LowSlot], slots[HighSlot],
                                QDateTime::currentSecsSinceEpoch()});
}

void QuoteHistoryRun::Store() {
    if (fetched.isEmpty())
        return;
    HistoryRecorder::Instance().Hand(fetched);
    fetched.clear();
}
