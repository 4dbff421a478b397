#pragma once
#include "model/PriceAlert.h"

#include <QString>
#include <memory>
#include <optional>

// What the user keeps about a security besides its symbol: the holding and
// the alert marks. All unset unless the user gave them.
struct StockData {
    std::optional<double> quantity;
    std::optional<double> buyPrice;
    AlertMarks alerts;
    // Attributes of Config.xml that could not be read (name, text as written):
    // written back as they were until the user gives the security new data.
    QList<std::pair<QString, QString>> unread;

    bool Any() const { return quantity || buyPrice || alerts.Any() || !unread.isEmpty(); }
    bool operator==(const StockData&) const = default;
};

// The last figures that the quote scripts delivered for a security, kept as
// they came; all empty until the first quote arrives.
struct QuoteFigures {
    QString name;
    QString time;
    QString price;
    QString change;
    QString previousClose;
    QString extraFigure1;
    QString low;
    QString high;
    QString extraFigure2;
    QString extraFigure3;
    QString openPrice;
    QString wkn;
    // Reserved; nothing reads or writes them.
    QString reservedText1;
    QString reservedText2;
    QString reservedText3;
    QString reservedText4;
    // Not stored: the quote source of a file that delivered them, its name as
    // shown and its file name (both "" for a built-in service).
    QString source;
    QString sourceId;
    // The currency of the figures as the source gives it ("EUR", "USD",
    // "GBp"), "" when the source names none. Kept for the session only.
    QString currency;
};

// One row of the watch list: a security with its last figures, all kept as the
// quote scripts delivered them, or a category heading ("-CAT-").
//
// The figures live in a block of their own, made when the first quote is
// stored: loading a long list touches only what Config.xml holds (symbol,
// heading, flags and the user's data), a third of the memory, and a quote
// run's store writes the figures' few cache lines together.
class QuoteEntry {
public:
    static constexpr qint32 CategoryFlag = 0x4000;
    static constexpr qint32 NoFetchFlag = 0x2000;

    QuoteEntry() = default;
    // Entries made with new come from a pool of their own (QuoteEntry.cpp).
    static void* operator new(size_t size);
    static void operator delete(void* entry, size_t size);
    QuoteEntry(const QuoteEntry& other);
    QuoteEntry& operator=(const QuoteEntry& other);
    virtual ~QuoteEntry() = default;

    QString symbol;
    // The text of a category heading, "" for a security. Kept in a block of
    // its own, made for a heading only: most entries are securities.
    const QString& CategoryName() const { return category ? *category : NoText(); }
    void SetCategoryName(QString name);
    qint32 reservedNumber1 = 0;
    qint32 flags = 0;
    qint32 reservedNumber2 = 0;
    qint32 reservedNumber3 = 15;

    // The figures of the last quote (all empty before the first). Their
    // block, once made, stays the entry's until the entry goes: the watch
    // list's index notes its address.
    const QuoteFigures& Quote() const { return figures ? *figures : NoFigures(); }
    // The same for changing them; makes the block on first use.
    QuoteFigures& EditQuote();
    // Ask the processor for what a store of figures will read: this entry's
    // line with the figures' block, and (once that is at hand) the block.
    void PrefetchForStore() const { __builtin_prefetch(&figures); }
    void PrefetchFigures() const;

    // What the user holds and the marks to watch; unset unless the user gave
    // them (Config.xml keeps them as attributes of <Stock>: qty, buy, above,
    // below, pct). In a block of their own, made when the user gives any:
    // most entries have none.
    const StockData& Stock() const { return stock ? *stock : NoStock(); }
    StockData& EditStock();
    // Not stored: where the last price lay against the marks, and whether an
    // alert fired that the user has not looked at yet (the bell on the row).
    AlertState alertState;
    bool alertBell = false;

    StockData GetStockData() const { return Stock(); }
    // New marks start afresh: the next price beyond one of them fires.
    void SetStockData(const StockData& data);

    bool IsCategory() const { return (flags & CategoryFlag) != 0; }

    // The text after the first ".", or "".
    QString GetExchange() const;
    bool IsGermanExchange() const;
    bool IsUsExchange() const;
    // The base (up to the first ".") is six characters and reads as a number other than 0.
    bool HasWknSymbol() const;
    // The symbol with its exchange code in the services' spelling (123456.FSE -> 123456.F).
    QString GetServiceSymbol() const;

    // The service symbol as two views of texts that already exist: it is
    // head followed by code (code empty when the symbol is kept or cut).
    struct ServiceSpelling {
        QStringView head;
        QStringView code;
        int codeNumber = -1; // code is ServiceCode(codeNumber); -1 for none
        qsizetype size() const { return head.size() + code.size(); }
        // The spelling is the symbol itself: kept as it is, not cut, no code.
        bool IsSymbol(QStringView symbol) const { return code.isEmpty() && head.size() == symbol.size(); }
    };
    ServiceSpelling GetServiceSpelling() const;
    // The same for a symbol that no entry holds yet.
    static ServiceSpelling ServiceSpellingOf(QStringView symbol);
    // The services' exchange codes, by number.
    static QStringView ServiceCode(int number);

    // The part of the symbol before the first "." (the whole symbol without one).
    QString Base() const;

private:
    static const QuoteFigures& NoFigures();
    static const StockData& NoStock();
    static const QString& NoText();
    QStringView ExchangeView() const; // GetExchange without a copy

    std::unique_ptr<QString> category;
    std::unique_ptr<QuoteFigures> figures;
    std::unique_ptr<StockData> stock;
};
