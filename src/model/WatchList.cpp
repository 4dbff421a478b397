#include "model/WatchList.h"

#include "text/TextOps.h"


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
    firstPositions.Clear();
    qsizetype texts = 0;
    for (const QuoteEntry* entry : entries.items)
        texts += SymbolIndex::TextsOf(entry->symbol);
    firstPositions.Reserve(texts);
    KeysAhead ahead(firstPositions, entries.items.size(),
                    [this](qsizetype i) { return SymbolIndex::KeysOf(entries.items.at(i)->symbol); });
    for (qsizetype i = 0; i < entries.items.size(); ++i)
        firstPositions.Add(entries.items, i, ahead.Take(i));
    indexVersion = entriesVersion;
}

const SymbolIndex::Keys& WatchList::HeadingKeys() {
    static const SymbolIndex::Keys keys = SymbolIndex::KeysOf(QStringLiteral("-CAT-"));
    return keys;
}

qsizetype WatchList::FindOrAddStock(QString symbol) {
    const QString upper = TextOps::ToUpperShared(symbol);
    BuildIndex();
    return FindOrAppend(upper, SymbolIndex::KeysOf(upper));
}

qsizetype WatchList::FindOrAppend(const QString& upper, const SymbolIndex::Keys& keys) {
    if (const qint32 first = firstPositions.FirstBySymbol(entries.items, upper, keys.symbolHash); first >= 0)
        return first;
    auto* entry = new QuoteEntry;
    entry->symbol = upper;
    return AppendIndexed(entry, &keys);
}

qsizetype WatchList::AppendIndexed(QuoteEntry* entry, const SymbolIndex::Keys* keys) {
    // Appending keeps every earlier position, so a valid index is extended
    // instead of rebuilt: loading or importing n entries stays linear.
    const bool indexValid = indexVersion == entriesVersion;
    const qsizetype index = entries.items.size();
    entries.items.append(entry);
    EntriesChanged();
    if (indexValid) {
        firstPositions.Add(entries.items, index, keys ? *keys : SymbolIndex::KeysOf(entry->symbol));
        indexVersion = entriesVersion;
    }
    return index;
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
        AppendIndexed(entry, &HeadingKeys());
    }
}

void WatchList::AddNewsItem(const QString& title, const QString& link) {
    newsItems.items.append(new NewsItem(title, link));
}

qsizetype WatchList::StoreQuote(QString key, const QString* slots) {
    const QString upper = TextOps::ToUpperShared(key);
    BuildIndex();
    const qsizetype index = firstPositions.FirstByEither(entries.items, upper, SymbolIndex::HashOf(upper));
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
