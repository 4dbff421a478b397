#include "history/QuoteHistoryRun.h"

#include "history/HistoryRecorder.h"
#include "model/WatchList.h"

#include <QDateTime>
#include <utility>

void QuoteHistoryRun::Add(const WatchList& watchList, qsizetype index, const QString* slots) {
    if (index < 0 || index >= watchList.entries.size())
        return;
    if (fetched.IsEmpty())
        fetched.Reserve(watchList.entries.size() - index); // room for the run's figures at once
    const QuoteEntry& entry = *watchList.entries[index];
    fetched.Add(entry.symbol, slots[PriceSlot], slots[ChangeSlot], slots[PreviousCloseSlot], slots[LowSlot],
                slots[HighSlot], QDateTime::currentSecsSinceEpoch(), entry.Quote().currency);
}

void QuoteHistoryRun::Store() {
    if (fetched.IsEmpty())
        return;
    // The writer takes the texts over: nothing of them stays with the run.
    HistoryRecorder::Instance().Hand(std::exchange(fetched, {}));
}
