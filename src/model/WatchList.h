#pragma once
#include "model/CategoryOrSymbol.h"
#include "model/ExchangeRates.h"
#include "model/Message.h"
#include "model/PointerArrays.h"
#include "model/QuoteSlot.h"
#include "model/SymbolIndex.h"

#include <QDateTime>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <vector>

// The program's one document: the quote entries in display order, the news
// headlines, the chosen news source and what the last update run reported.
//
// Threads: an update run works on a worker thread while the window reads and
// edits the same list. Every access that can overlap a run — reading or
// changing entries, headlines, the news source, statusText or notifyWindow —
// holds Mutex(). The lock is never held across anything that blocks (a fetch,
// a message box): a run copies what it needs under the lock, fetches without
// it, and stores its results under it again, so it never keeps a pointer to an
// entry that the editor may delete meanwhile.
class WatchList {
public:
    WatchList();
    virtual ~WatchList();
    WatchList(const WatchList&) = delete;
    WatchList& operator=(const WatchList&) = delete;

    QString newsName;
    QString newsUrl;
    QString newsTsd;
    qint32 displayFlags = 256;
    // The window that receives the finish notice of the update runs. Cleared by
    // that window, under the lock, before it goes away.
    QPointer<QObject> notifyWindow;
    QString statusText;
    QuoteEntryArray entries;
    NewsItemArray newsItems;
    // The alerts that quote runs set off, oldest first, until the window or
    // the terminal ticker takes them.
    QList<FiredAlert> firedAlerts;
    // An alert's side of its mark moved since the sides were last saved (AlertSides).
    bool alertSidesChanged = false;
    // The sides were read from their file into the entries (the first quote run does it).
    bool alertSidesLoaded = false;
    // The exchange rates the holdings are valued at (the quote runs bring
    // them up to date), when the last fetch of them was tried, and whether
    // the kept ones were read yet.
    ExchangeRates rates;
    QDateTime ratesTried;
    bool ratesLoaded = false;
    // The currencies the history kept were given to the entries (the first quote run does it).
    bool currenciesLoaded = false;

    QMutex& Mutex() const { return mutex; }

    // Index of the first entry whose symbol equals the upper-cased symbol; a
    // new security entry is appended when there is none.
    qsizetype FindOrAddStock(QString symbol);
    // The same, but a new security goes directly below the entry at
    // afterIndex (at the end for any index outside the list).
    qsizetype FindOrInsertStock(QString symbol, qsizetype afterIndex);
    // A heading below the entry at afterIndex, or at the end for any index
    // outside the list.
    void InsertCategory(QString name, qsizetype afterIndex);
    void AddNewsItem(const QString& title, const QString& link);
    void AddNewsItem(NewsItem item);
    // The record's slots go to the first entry whose service symbol or symbol
    // equals the upper-cased key. Returns that entry's index, -1 for none.
    qsizetype StoreQuote(const QString& key, const QString* slots);
    // StoreQuote for each record of a page (each with a key and its slots),
    // in order, calling stored(record, index) after each. Every record's
    // entry is looked up a few records before its turn, so that a long page
    // is not one wait for memory after the other. stored may change the
    // entries; the records after such a change are looked up anew.
    template <typename Record, typename Stored>
    void StoreQuotes(const std::vector<Record>& records, Stored stored);
    // Looks at the entry's newly stored price against its alert marks; what
    // fires is appended to firedAlerts and rings the entry's bell.
    void CheckAlerts(qsizetype index);
    void RemoveEntry(qsizetype index);
    void RemoveAllEntries();
    void RemoveAllNewsItems();
    // Exchanges two entries in place (the editor's move); false when either
    // index lies outside the list.
    bool ExchangeEntries(qsizetype a, qsizetype b);

    // Appends stocks (FindOrAddStock's rules) and headings (InsertCategory(name,
    // -1)) in one pass, so that the symbol index is rebuilt once, not after
    // every heading: how a loaded file or an imported list comes in. The
    // caller holds the lock.
    // A stock's data (same positions as categoryOrSymbol; may be shorter) go to
    // the entry only when the element added it: a duplicate brings nothing.
    void AppendLoaded(const QList<CategoryOrSymbol>& categoryOrSymbol,
                      const QList<StockData>& stockData = {});

    // The file the list was read from held something at start that could not
    // be read: the first save keeps it as a backup before writing over it.
    // The operations on the list's files set and clear it, under the lock.
    bool keepFileAsBackup = false;

private:
    void EntriesChanged();
    void BuildIndex() const;
    friend class RecordsAhead;
    // The entry whose service symbol or symbol is upper (upper-cased
    // already), -1 for none.
    qsizetype PositionOfKey(QStringView upper, quint32 hash) const;
    // The record's slots into the entry at index (nothing for -1); returns index.
    qsizetype StoreAt(qsizetype index, const QString* slots);
    // The same into the figures' block noted for the entry found, noting it
    // if it was not.
    qsizetype StoreAt(const SymbolIndex::Found& found, const QString* slots);
    static void Store(QuoteFigures& figures, const QString* slots);
    // The entry whose symbol is upper (upper-cased already, with its keys),
    // appended when there is none.
    qsizetype FindOrAppend(const QString& upper, const SymbolIndex::Keys& keys);
    // Appends the entry, entering it into a valid index (under keys, when
    // the caller has them).
    qsizetype AppendIndexed(QuoteEntry* entry, const SymbolIndex::Keys* keys = nullptr);
    static const SymbolIndex::Keys& HeadingKeys();

    mutable QMutex mutex;
    quint64 entriesVersion = 0;
    // A text -> the first position whose symbol is that text, and the first
    // whose service symbol is. Valid for indexVersion.
    mutable SymbolIndex firstPositions;
    mutable quint64 indexVersion = ~quint64(0);
};

// The positions of a page's records, each looked up ahead of its turn in
// steps, each of which asks the processor for what the next one reads: the
// key's hash (the table's slot asked for), its position (the list's pointer
// to the entry), the entry (its line with the figures' block), the figures.
// By a record's turn all of them are at hand.
class RecordsAhead {
public:
    RecordsAhead(const WatchList& list, qsizetype count, std::function<const QString&(qsizetype)> keyAt);
    // The position of record i, -1 for none; i counts up from 0 by one.
    qsizetype PositionOf(qsizetype i);

private:
    static constexpr qsizetype kHashAhead = 16;
    static constexpr qsizetype kPositionAhead = 12;
    static constexpr qsizetype kEntryAhead = 8;
    static constexpr qsizetype kFiguresAhead = 4;
    struct Pending {
        QString upper; // the key upper-cased, when it was not already
        QStringView key;
        quint32 hash = 0;
        qsizetype position = -1;
    };
    Pending& At(qsizetype i) { return ring[size_t(i % kHashAhead)]; }
    void Hash(qsizetype i);
    void Locate(qsizetype i);
    void AskForEntry(qsizetype i);
    void AskForFigures(qsizetype i);

    const WatchList& list;
    const qsizetype count;
    std::function<const QString&(qsizetype)> keyAt;
    quint64 version; // the list's entries when the positions were found
    std::array<Pending, kHashAhead> ring;
};

template <typename Record, typename Stored>
void WatchList::StoreQuotes(const std::vector<Record>& records, Stored stored) {
    RecordsAhead ahead(*this, qsizetype(records.size()),
                       [&records](qsizetype i) -> const QString& { return records[size_t(i)].key; });
    for (size_t i = 0; i < records.size(); ++i) {
        const Record& record = records[i];
        stored(record, StoreAt(ahead.PositionOf(qsizetype(i)), record.slots.data()));
    }
}
