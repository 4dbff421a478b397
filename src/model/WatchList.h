#pragma once
#include "model/CategoryOrSymbol.h"
#include "model/Message.h"
#include "model/PointerArrays.h"
#include "model/QuoteSlot.h"
#include "model/SymbolIndex.h"

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class WatchList;
namespace ConfigStore {
// Saving reads and clears configUnreadable (storage/ConfigStore.h).
bool Write(WatchList& watchList, QString* failureText);
} // namespace ConfigStore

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

    QMutex& Mutex() const { return mutex; }

    // Index of the first entry whose symbol equals the upper-cased symbol; a
    // new security entry is appended when there is none.
    qsizetype FindOrAddStock(QString symbol);
    // A heading below the entry at afterIndex, or at the end for any index
    // outside the list.
    void InsertCategory(QString name, qsizetype afterIndex);
    void AddNewsItem(const QString& title, const QString& link);
    // The record's slots go to the first entry whose service symbol or symbol
    // equals the upper-cased key. Returns that entry's index, -1 for none.
    qsizetype StoreQuote(QString key, const QString* slots);
    // Looks at the entry's newly stored price against its alert marks; what
    // fires is appended to firedAlerts and rings the entry's bell.
    void CheckAlerts(qsizetype index);
    void RemoveEntry(qsizetype index);
    void RemoveAllEntries();
    void RemoveAllNewsItems();
    // Exchanges two entries in place (the editor's move); false when either
    // index lies outside the list.
    bool ExchangeEntries(qsizetype a, qsizetype b);

    // Persistence (storage/): Config.xml in the program directory and .tkl imports.
    void LoadConfig();
    // LoadConfig without its message boxes: returns what it would show, in
    // order. keptAsBackup: the file held something that could not be read at
    // all, and the first save keeps it as Config.xml.bak.
    struct ConfigMessage {
        QString text;
        MessageIcon icon;
    };
    QList<ConfigMessage> ReadConfig(bool* keptAsBackup = nullptr);
    bool SaveConfig();
    static QString XmlElement(const QString& tag, const QString& value);
    void ImportQuoteList(const QString& path);

private:
    friend bool ConfigStore::Write(WatchList& watchList, QString* failureText);
    // Appends stocks (FindOrAddStock's rules) and headings (InsertCategory(name,
    // -1)) in one pass, so that the symbol index is rebuilt once, not after
    // every heading. The caller holds the lock.
    // A stock's data (same positions as categoryOrSymbol; may be shorter) go to
    // the entry only when the element added it: a duplicate brings nothing.
    void AppendLoaded(const QList<CategoryOrSymbol>& categoryOrSymbol,
                      const QList<StockData>& stockData = {});

    void EntriesChanged();
    void BuildIndex() const;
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
    // Config.xml held something at start but could not be read: the first save
    // keeps it as Config.xml.bak before writing over it.
    bool configUnreadable = false;
};
