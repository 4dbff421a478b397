#include "model/WatchList.h"

#include "text/TextOps.h"

namespace {
// Keeps the first position: later duplicates never win a lookup.
void KeepFirst(qsizetype& first, qsizetype position) {
    if (first < 0)
        first = position;
}

// TextOps::ToUpper, sharing the text when no character changes (the usual
// case: symbols are written in capitals).
QString Upper(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x80 ? c.toUpper() != c : (u >= u'a' && u <= u'z'))
            return TextOps::ToUpper(text);
    }
    return text;
}
} // namespace

WatchList::WatchList() = default;

WatchList::~WatchList() {
    RemoveAllEntries();
    RemoveAllNewsItems();
}

void WatchList::EntriesChanged() {
    ++entriesVersion;
}

void WatchList::BuildIndex() const {
    if (indexVersion == entriesVersion)
        return;
    firstPositions.clear();
    firstPositions.reserve(2 * entries.items.size());
    for (qsizetype i = 0; i < entries.items.size(); ++i)
        IndexAppended(*entries.items.at(i), i);
    indexVersion = entriesVersion;
}

void WatchList::IndexAppended(const QuoteEntry& entry, qsizetype index) const {
    const QString service = entry.GetServiceSymbol();
    if (service == entry.symbol) { // one key for both
        FirstPositions& first = firstPositions[entry.symbol];
        KeepFirst(first.bySymbol, index);
        KeepFirst(first.byServiceSymbol, index);
        return;
    }
    KeepFirst(firstPositions[entry.symbol].bySymbol, index);
    KeepFirst(firstPositions[service].byServiceSymbol, index);
}

qsizetype WatchList::FindOrAddStock(QString symbol) {
    const QString upper = Upper(symbol);
    BuildIndex();
    // One lookup finds the symbol or makes its place for the new entry.
    FirstPositions& first = firstPositions[upper];
    if (first.bySymbol >= 0)
        return first.bySymbol;
    const qsizetype index = entries.items.size();
    first.bySymbol = index;
    auto* entry = new QuoteEntry;
    entry->symbol = upper;
    entries.items.append(entry);
    EntriesChanged();
    const QString service = entry->GetServiceSymbol();
    if (service == upper)
        KeepFirst(first.byServiceSymbol, index); // nothing was inserted since: `first` still stands
    else
        KeepFirst(firstPositions[service].byServiceSymbol, index);
    indexVersion = entriesVersion;
    return index;
}

qsizetype WatchList::AppendIndexed(QuoteEntry* entry) {
    // Appending keeps every earlier position, so a valid index is extended
    // instead of rebuilt: loading or importing n entries stays linear.
    const bool indexValid = indexVersion == entriesVersion;
    const qsizetype index = entries.items.size();
    entries.items.append(entry);
    EntriesChanged();
    if (indexValid) {
        IndexAppended(*entry, index);
        indexVersion = entriesVersion;
    }
    return index;
}

void WatchList::ReserveForAppending(qsizetype count) {
    const qsizetype total = entries.items.size() + count;
    entries.items.reserve(total);
    if (indexVersion == entriesVersion) {
        // A symbol and its service symbol are two texts when the exchange has a code.
        firstPositions.reserve(2 * total);
    }
}

void WatchList::InsertCategory(QString name, qsizetype afterIndex) {
    auto* entry = new QuoteEntry;
    entry->symbol = QStringLiteral("-CAT-");
    entry->categoryName = std::move(name);
    entry->flags = QuoteEntry::CategoryFlag;
    if (afterIndex >= 0 && afterIndex <= entries.items.size() - 1) {
        entries.items.insert(afterIndex + 1, entry);
        EntriesChanged();
    } else {
        AppendIndexed(entry);
    }
}

void WatchList::AddNewsItem(const QString& title, const QString& link) {
    newsItems.items.append(new NewsItem(title, link));
}

qsizetype WatchList::StoreQuote(QString key, const QString* slots) {
    const QString upper = Upper(key);
    BuildIndex();
    const FirstPositions first = firstPositions.value(upper);
    const qsizetype bySymbol = first.bySymbol;
    const qsizetype byService = first.byServiceSymbol;
    qsizetype index = bySymbol;
    if (index < 0 || (byService >= 0 && byService < index))
        index = byService;
    if (index < 0)
        return -1;
    QuoteFigures& q = entries.items.at(index)->EditQuote();
    q.name = slots[NameSlot];
    q.time = slots[TimeSlot];
    q.price = slots[PriceSlot];
    q.change = slots[ChangeSlot];
    q.previousClose = slots[PreviousCloseSlot];
    q.extraFigure1 = slots[ExtraFigure1Slot];
    q.low = slots[LowSlot];
    q.high = slots[HighSlot];
    q.extraFigure2 = slots[ExtraFigure2Slot];
    q.extraFigure3 = slots[ExtraFigure3Slot];
    q.openPrice = slots[OpenPriceSlot];
    q.wkn = slots[WknSlot];
    return index;
}

void WatchList::CheckAlerts(qsizetype index) {
    if (index < 0 || index >= entries.items.size())
        return;
    QuoteEntry* e = entries.items.at(index);
    if (e->IsCategory() || !e->Stock().alerts.Any())
        return;
    const QuoteFigures& q = e->Quote();
    const QList<AlertRule> fired =
        PriceAlert::Check(e->Stock().alerts, e->alertState, q.price, q.change, q.previousClose);
    for (const AlertRule rule : fired)
        firedAlerts.append({e->symbol, q.name, rule, e->Stock().alerts.Mark(rule).value_or(0), q.price});
    if (!fired.isEmpty())
        e->alertBell = true;
}

void WatchList::RemoveEntry(qsizetype index) {
    if (index < 0 || index > entries.items.size() - 1 || !entries.items.at(index))
        return;
    delete entries.items.takeAt(index);
    EntriesChanged();
}

void WatchList::RemoveAllEntries() {
    for (QuoteEntry* e : std::as_const(entries.items))
        delete e;
    entries.items.clear();
    EntriesChanged();
}

void WatchList::RemoveAllNewsItems() {
    for (NewsItem* n : std::as_const(newsItems.items))
        delete n;
    newsItems.items.clear();
}

bool WatchList::ExchangeEntries(qsizetype a, qsizetype b) {
    const qsizetype n = entries.items.size();
    if (a < 0 || b < 0 || a >= n || b >= n)
        return false;
    entries.items.swapItemsAt(a, b);
    EntriesChanged();
    return true;
}
