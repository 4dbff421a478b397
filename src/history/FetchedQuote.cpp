/*
 * Turns the texts of one fetched quote into numbers, each figure by itself, and passes symbol and
 * time through unchanged.
 */
#include "history/FetchedQuote.h"

#include "history/QuoteNumber.h"

HistoryQuote FetchedQuote::Read() const {
    HistoryQuote q;
    q.symbol = symbol;
    q.time = time;
    q.price = QuoteNumber::Read(price);
    q.change = QuoteNumber::Read(change);
    q.previousClose = QuoteNumber::Read(previousClose);
    q.low = QuoteNumber::Read(low);
    q.high = QuoteNumber::Read(high);
    return q;
}
