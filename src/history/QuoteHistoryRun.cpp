#include "history/QuoteHistoryRun.h"

#include "history/HistoryRecorder.h"
#include "model/WatchList.h"

#include <QDateTime>
#include <utility>

void QuoteHistoryRun::Add(const WatchList& watchList, qsizetype index, const QString* slots) {
    if (index < 0 || index >= watchList.entries.size())
        return;
    if (fetched.isEmpty())
        fetched.reserve(watchList.entries.size() - index); // one allocation for the run's figures
    const QuoteEntry& entry = *watchList.entries[index];
    fetched.append(FetchedQuote(entry.symbol, slots[PriceSlot], slots[ChangeSlot], slots[PreviousCloseSlot],
                                slots[LowSlot], slots[HighSlot], QDateTime::currentSecsSinceEpoch(),
                                entry.Quote().currency));
}

void QuoteHistoryRun::Store() {
    if (fetched.isEmpty())
        return;
    // The writer takes the texts over: nothing of them stays with the run.
    HistoryRecorder::Instance().Hand(std::exchange(fetched, {}));
}
