#include "history/FetchedQuotes.h"

#include "text/FigureText.h"

namespace {
// Room for a record's texts as the services write them (a symbol of about
// ten characters, five figures of about eight and a currency): the run's
// one text seldom grows.
constexpr qsizetype kCharactersPerRecord = 56;
} // namespace

void FetchedQuotes::Reserve(qsizetype count) {
    records.reserve(size_t(count));
    texts.reserve(count * kCharactersPerRecord);
}

void FetchedQuotes::Add(const QString& symbol, const QString& price, const QString& change,
                        const QString& previousClose, const QString& low, const QString& high, qint64 time,
                        const QString& currency) {
    const QString* parts[kParts] = {&symbol, &price, &change, &previousClose, &low, &high, &currency};
    Record& r = records.emplace_back();
    r.time = time;
    for (int i = 0; i < kParts; ++i) {
        texts.append(*parts[i]);
        r.ends[size_t(i)] = int(texts.size());
    }
}

HistoryQuote FetchedQuotes::Read(qsizetype i) const {
    HistoryQuote q;
    q.symbol = Symbol(i).toString();
    q.time = Time(i);
    q.price = FigureText::Value(Price(i));
    q.change = FigureText::Value(Part(i, 2));
    q.previousClose = FigureText::Value(Part(i, 3));
    q.low = FigureText::Value(Part(i, 4));
    q.high = FigureText::Value(Part(i, 5));
    q.currency = Part(i, 6).toString();
    return q;
}
