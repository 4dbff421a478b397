/*
 * Packs a quote's seven texts into one string and turns them into numbers on request. The
 * constructor notes where each part ends and Read fetches the parts by index, so both must keep
 * the same order.
 */
#include "history/FetchedQuote.h"

#include "text/FigureText.h"

FetchedQuote::FetchedQuote(const QString& symbol, const QString& price, const QString& change,
                           const QString& previousClose, const QString& low, const QString& high, qint64 time,
                           const QString& currency)
    : time(time) {
    const QString* parts[] = {&symbol, &price, &change, &previousClose, &low, &high, &currency};
    qsizetype size = 0;
    for (const QString* p : parts)
        size += p->size();
    texts.reserve(size);
    for (size_t i = 0; i < ends.size(); ++i) {
        texts.append(*parts[i]);
        // "ABC" followed by "12.5" gives ends 3 and 7: part 1 is the four characters from 3.
        ends[i] = int(texts.size());
    }
}

HistoryQuote FetchedQuote::Read() const {
    HistoryQuote q;
    q.symbol = Symbol().toString();
    q.time = time;
    q.price = FigureText::Value(Price());
    q.change = FigureText::Value(Part(2));
    q.previousClose = FigureText::Value(Part(3));
    q.low = FigureText::Value(Part(4));
    q.high = FigureText::Value(Part(5));
    q.currency = Part(6).toString();
    return q;
}
