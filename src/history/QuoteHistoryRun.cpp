#include "history/QuoteHistoryRun.h"

#include "history/HistoryRecorder.h"
#include "history/QuoteNumber.h"
#include "model/WatchList.h"

#include <QDateTime>

namespace {

// A copy that shares no buffer with the document's texts.
QString Own(const QString& text) {
    return QString(text.constData(), text.size());
}

} // namespace

void QuoteHistoryRun::Add(const WatchList& watchList, qsizetype index, const QString* slots) {
    if (index < 0 || index >= watchList.entries.size())
        return;
    fetched.append(Fetched{Own(watchList.entries[index]->symbol), Own(slots[PriceSlot]),
                           Own(slots[ChangeSlot]), Own(slots[PreviousCloseSlot]), Own(slots[LowSlot]),
                           Own(slots[HighSlot]), QDateTime::currentSecsSinceEpoch()});
}

void QuoteHistoryRun::Store() {
    if (fetched.isEmpty())
        return;
    QList<HistoryQuote> quotes;
    quotes.reserve(fetched.size());
    for (const Fetched& f : std::as_const(fetched)) {
        HistoryQuote q;
        q.symbol = f.symbol;
        q.time = f.time;
        q.price = QuoteNumber::Read(f.price);
        q.change = QuoteNumber::Read(f.change);
        q.previousClose = QuoteNumber::Read(f.previousClose);
        q.low = QuoteNumber::Read(f.low);
        q.high = QuoteNumber::Read(f.high);
        quotes.append(std::move(q));
    }
    fetched.clear();
    HistoryRecorder::Instance().Record(quotes);
}
