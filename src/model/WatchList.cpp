/*
 * Keeps the owned quote entries and news items in order, finds entries by symbol and writes
 * arriving figures into them. Lookups go through a hash table of first positions, which counts as
 * valid only while its version equals that of the entries. Appending extends a valid table, while
 * inserting, removing or swapping leaves it stale until BuildIndex runs again at the next lookup.
 * For a run of records, RecordsAhead finds positions some records early, so that the memory a
 * store needs has already been asked for. Alerts are checked by a separate call after storing.
 */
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

// Does nothing while the versions agree, so every lookup can afford to call it first. Clear also
// empties the notes of figures' blocks, which may belong to entries deleted since.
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
    // Ascending order matters: Add leaves a text with the position it already has, so of two equal
    // symbols at 3 and 7 the table answers 3.
    for (qsizetype i = 0; i < entries.items.size(); ++i)
        firstPositions.Add(entries.items, i, ahead.Take(i));
    indexVersion = entriesVersion;
}

// Row i of stockData belongs to row i of the symbols, headings included; it may be shorter, and
// the rows beyond it get no stock data.
void WatchList::AppendLoaded(const QList<CategoryOrSymbol>& categoryOrSymbol,
                             const QList<StockData>& stockData) {
    // The entries in file order by the ordinary rules; appending keeps the
    // symbol index valid, so a long list loads in linear time. The texts are
    // counted first, so that the table is sized once.
    BuildIndex();
    const qsizetype n = categoryOrSymbol.size();
    qsizetype texts = 0;
    for (const auto& [isCategory, text] : categoryOrSymbol)
        texts += isCategory ? 1 : SymbolIndex::TextsOf(text);
    entries.items.reserve(entries.items.size() + n);
    firstPositions.Reserve(texts);
    // The symbols are looked at in place: a copy of each would cost two
    // atomic updates of its text's count, more than the look-up itself.
    KeysAhead ahead(firstPositions, n, [&](qsizetype i) {
        // Keys hold only hashes and numbers, no view of the text, so the local storage may end
        // with the call.
        const auto& [isCategory, text] = categoryOrSymbol[i];
        QString storage;
        return isCategory ? HeadingKeys() : SymbolIndex::KeysOf(TextOps::UpperView(text, storage));
    });
    QString storage;
    for (qsizetype i = 0; i < n; ++i) {
        // Taken for headings too, although InsertCategory brings its own keys: the look-ahead must
        // be advanced row by row.
        const SymbolIndex::Keys keys = ahead.Take(i);
        const auto& [isCategory, text] = categoryOrSymbol[i];
        if (isCategory) {
            InsertCategory(text, -1);
            continue;
        }
        const qsizetype before = entries.size();
        const QString& upper = TextOps::IsUpper(text) ? text : (storage = TextOps::ToUpper(text));
        const qsizetype index = FindOrAppend(upper, keys);
        // Only a newly appended entry takes the stock data. If "ABC" stands at 0 and "abc"
        // follows, the lookup gives 0, below the size before, and the second row's data is
        // dropped.
        if (index >= before && i < stockData.size() && stockData[i].Any())
            entries[index]->SetStockData(stockData[i]);
    }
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

// With five entries, afterIndex 1 puts a new symbol at 2, while 4 or -1 appends it at 5. A symbol
// already in the list stays where it is and its position is returned.
qsizetype WatchList::FindOrInsertStock(QString symbol, qsizetype afterIndex) {
    if (afterIndex < 0 || afterIndex >= entries.items.size() - 1)
        return FindOrAddStock(std::move(symbol)); // below the last one is the end
    const QString upper = TextOps::ToUpperShared(symbol);
    BuildIndex();
    const SymbolIndex::Keys keys = SymbolIndex::KeysOf(upper);
    if (const qint32 first = firstPositions.FirstBySymbol(entries.items, upper, keys.symbolHash); first >= 0)
        return first;
    auto* entry = new QuoteEntry;
    entry->symbol = upper;
    entries.items.insert(afterIndex + 1, entry);
    // The entries behind the new one have moved down by one, so the table is left stale here.
    EntriesChanged();
    return afterIndex + 1;
}

// Needs a current table and an upper-case text with its own keys. Only symbols count as
// duplicates, not service symbols: with 123456.FSE in the list, 123456.F is still appended as an
// entry of its own.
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
        // The entry has to be in the list by now, since Add reads its symbol from there. A stale
        // table is left alone; the next BuildIndex takes in the whole list.
        firstPositions.Add(entries.items, index, keys ? *keys : SymbolIndex::KeysOf(entry->symbol));
        indexVersion = entriesVersion;
    }
    return index;
}

void WatchList::InsertCategory(QString name, qsizetype afterIndex) {
    auto* entry = new QuoteEntry;
    entry->symbol = QStringLiteral("-CAT-");
    entry->SetCategoryName(std::move(name));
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

void WatchList::AddNewsItem(NewsItem item) {
    newsItems.items.append(new NewsItem(std::move(item)));
}

namespace {
// The same as to = from, without a call into the library: a quote run stores
// twelve of these per record.
inline void CopyText(QString& to, const QString& from) {
    QString(from).swap(to);
}

// Where a record's slots go.
struct StoredText {
    QString QuoteFigures::*field;
    QuoteSlot slot;
};
constexpr StoredText kStoredTexts[] = {
    {&QuoteFigures::name, NameSlot},
    {&QuoteFigures::time, TimeSlot},
    {&QuoteFigures::price, PriceSlot},
    {&QuoteFigures::change, ChangeSlot},
    {&QuoteFigures::previousClose, PreviousCloseSlot},
    {&QuoteFigures::extraFigure1, ExtraFigure1Slot},
    {&QuoteFigures::low, LowSlot},
    {&QuoteFigures::high, HighSlot},
    {&QuoteFigures::extraFigure2, ExtraFigure2Slot},
    {&QuoteFigures::extraFigure3, ExtraFigure3Slot},
    {&QuoteFigures::openPrice, OpenPriceSlot},
    {&QuoteFigures::wkn, WknSlot},
};
} // namespace

// Returns the position stored to, or -1 for an unknown key. The key may be a symbol or a service
// symbol, and the lower position wins if both match. slots must reach at least to index 12.
qsizetype WatchList::StoreQuote(const QString& key, const QString* slots) {
    // The services send their keys in upper case nearly always: then the key
    // is looked up as it is, with no copy of it.
    QString storage;
    const QStringView upper = TextOps::UpperView(key, storage);
    BuildIndex();
    return StoreAt(firstPositions.NotedByEither(entries.items, upper, SymbolIndex::HashOf(upper)), slots);
}

qsizetype WatchList::PositionOfKey(QStringView upper, quint32 hash) const {
    BuildIndex();
    return firstPositions.FirstByEither(entries.items, upper, hash);
}

// Turns away only negative positions; any other must be below the list's size.
qsizetype WatchList::StoreAt(qsizetype index, const QString* slots) {
    if (index < 0)
        return -1;
    Store(entries.items.at(index)->EditQuote(), slots);
    return index;
}

qsizetype WatchList::StoreAt(const SymbolIndex::Found& found, const QString* slots) {
    if (found.position < 0)
        return -1;
    QuoteFigures* figures = found.figures;
    // Use the note at once: its address lies in an array that is dropped when the table grows.
    if (!figures) // the first store since the table was built: note the block
        figures = *found.note = &entries.items.at(found.position)->EditQuote();
    Store(*figures, slots);
    return found.position;
}

// Every listed field is overwritten, so an empty slot clears the figure of an earlier store.
void WatchList::Store(QuoteFigures& figures, const QString* slots) {
    for (const StoredText& text : kStoredTexts)
        CopyText(figures.*text.field, slots[text.slot]);
}

// The passes run in this order because each uses what the one before left: the hash gives the
// position, the position the entry, and the entry its figures.
RecordsAhead::RecordsAhead(const WatchList& list, qsizetype count,
                           std::function<const QString&(qsizetype)> keyAt)
    : list(list), count(count), keyAt(std::move(keyAt)), version(list.entriesVersion) {
    for (qsizetype i = 0; i < std::min(count, kHashAhead); ++i)
        Hash(i);
    for (qsizetype i = 0; i < std::min(count, kPositionAhead); ++i)
        Locate(i);
    for (qsizetype i = 0; i < std::min(count, kEntryAhead); ++i)
        AskForEntry(i);
    for (qsizetype i = 0; i < std::min(count, kFiguresAhead); ++i)
        AskForFigures(i);
}

qsizetype RecordsAhead::PositionOf(qsizetype i) {
    if (version != list.entriesVersion) {
        // The entries changed since the positions ahead were found.
        version = list.entriesVersion;
        // The hashes depend on the keys alone and stay good; only the positions are looked up
        // again, from the current record on.
        for (qsizetype j = i; j < std::min(count, i + kPositionAhead); ++j)
            Locate(j);
    }
    const qsizetype position = At(i).position;
    if (i + kHashAhead < count)
        Hash(i + kHashAhead);
    if (i + kPositionAhead < count)
        Locate(i + kPositionAhead);
    if (i + kEntryAhead < count)
        AskForEntry(i + kEntryAhead);
    if (i + kFiguresAhead < count)
        AskForFigures(i + kFiguresAhead);
    return position;
}

void RecordsAhead::Hash(qsizetype i) {
    Pending& p = At(i);
    // The key may be a view of the caller's string, so keyAt must refer to strings that outlive
    // the record's turn.
    p.key = TextOps::UpperView(keyAt(i), p.upper);
    p.hash = SymbolIndex::HashOf(p.key);
    list.firstPositions.Prefetch(p.hash);
}

void RecordsAhead::Locate(qsizetype i) {
    Pending& p = At(i);
    p.position = list.PositionOfKey(p.key, p.hash);
    // Asks for the list's pointer to the entry, which AskForEntry reads later. Unknown keys keep
    // position -1 and are passed over by the later steps.
    if (p.position >= 0)
        __builtin_prefetch(&*(list.entries.begin() + p.position));
}

void RecordsAhead::AskForEntry(qsizetype i) {
    if (const qsizetype position = At(i).position; position >= 0)
        list.entries[position]->PrefetchForStore();
}

void RecordsAhead::AskForFigures(qsizetype i) {
    if (const qsizetype position = At(i).position; position >= 0)
        list.entries[position]->PrefetchFigures();
}

// Takes the position a store returned; -1 is accepted and does nothing.
void WatchList::CheckAlerts(qsizetype index) {
    if (index < 0 || index >= entries.items.size())
        return;
    QuoteEntry* e = entries.items.at(index);
    if (e->IsCategory() || !e->Stock().alerts.Any())
        return;
    const QuoteFigures& q = e->Quote();
    // Kept to compare with the state after Check: a side can change without a rule firing, and
    // either result is recorded. Both flags are only ever set here, not cleared.
    const AlertState before = e->alertState;
    const QList<AlertRule> fired =
        PriceAlert::Check(e->Stock().alerts, e->alertState, q.price, q.change, q.previousClose);
    alertSidesChanged = alertSidesChanged || !(before == e->alertState);
    for (const AlertRule rule : fired)
        firedAlerts.append({e->symbol, q.name, rule, e->Stock().alerts.Mark(rule).value_or(0), q.price});
    if (!fired.isEmpty())
        e->alertBell = true;
}

void WatchList::RemoveEntry(qsizetype index) {
    if (index < 0 || index > entries.items.size() - 1 || !entries.items.at(index))
        return;
    delete entries.items.takeAt(index);
    // Later entries have moved up by one, and the table may still hold a note of the deleted
    // entry's figures; the new version forces a rebuild before the next lookup.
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
    // Swapping can change which of two equal symbols comes first, so the table is stale even
    // though no entry came or went.
    EntriesChanged();
    return true;
}
