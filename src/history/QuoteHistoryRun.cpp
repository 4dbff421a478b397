#include "history/QuoteHistoryRun.h"

#include "history/HistoryRecorder.h"
#include "model/WatchList.h"

#include <ctime>
#include <utility>

namespace {
// Seconds since 1970 from the kernel's coarse clock (right to a few
// milliseconds, read without asking the hardware): a precise read for every
// record costs as much as copying its texts, and the history keeps seconds.
qint64 NowSeconds() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME_COARSE, &t);
    return qint64(t.tv_sec);
}
} // namespace

void QuoteHistoryRun::Add(const WatchList& watchList, qsizetype index, const QString* slots) {
    if (index < 0 || index >= watchList.entries.size())
        return;
    if (fetched.IsEmpty())
        fetched.Reserve(watchList.entries.size() - index); // room for the run's figures at once
    const QuoteEntry& entry = *watchList.entries[index];
    fetched.Add(entry.symbol, slots[PriceSlot], slots[ChangeSlot], slots[PreviousCloseSlot], slots[LowSlot],
                slots[HighSlot], NowSeconds(), entry.Quote().currency);
}

void QuoteHistoryRun::Store() {
    if (fetched.IsEmpty())
        return;
    // The writer takes the texts over: nothing of them stays with the run.
    HistoryRecorder::Instance().Hand(std::exchange(fetched, {}));
}
