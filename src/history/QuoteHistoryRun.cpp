/*
 * Gathers the figures of one run entry by entry and passes them on as one batch at its end.
 */
#include "history/QuoteHistoryRun.h"

#include "history/HistoryRecorder.h"
#include "model/WatchList.h"

#include <QDateTime>

namespace {

// A copy that shares no buffer with the document's texts.
QString Own(const QString& text) {
    // Building from pointer and length allocates a new buffer; copying the QString would only
    // raise a reference count.
    return QString(text.constData(), text.size());
}

} // namespace

void QuoteHistoryRun::Add(const WatchList& watchList, qsizetype index, const QString* slots) {
    if (index < 0 || index >= watchList.entries.size())
        return;
    fetched.append(FetchedQuote{Own(watchList.entries[index]->symbol), Own(slots[PriceSlot]),
                                Own(slots[ChangeSlot]), Own(slots[PreviousCloseSlot]), Own(slots[LowSlot]),
                                Own(slots[HighSlot]), QDateTime::currentSecsSinceEpoch()});
}

void QuoteHistoryRun::Store() {
    if (fetched.isEmpty())
        return;
    HistoryRecorder::Instance().Hand(fetched);
    // Emptied so that a second Store hands nothing over twice.
    fetched.clear();
}
