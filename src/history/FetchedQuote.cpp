#include "history/FetchedQuote.h"

#include "text/FigureText.h"

HistoryQuote FetchedQuote::Read() const {
    HistoryQuote q;
    q.symbol = symbol;
    q.time = time;
    q.price = FigureText::Value(price);
    q.change = FigureText::Value(change);
    q.previousClose = FigureText::Value(previousClose);
    q.low = FigureText::Value(low);
    q.high = FigureText::Value(high);
    return q;
}
