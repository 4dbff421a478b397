#pragma once
// A quote source as a file: sources/NAME.ini in the program directory, read
// with QSettings (INI). It says where the quotes of a security are asked for
// and how the answer becomes a record. Every key is described in the README
// ("Quellen"); the shipped files are examples of all of them.
//
// A file with [Source] Kind=search is a search source instead: Url= asks
// for a typed text ({query}), [Fields] records= is the array of matches and
// symbol= name= exchange= type= are taken inside each of them (README,
// "Wertpapiere suchen").
#include "net/UrlParts.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class JsonFigureReader;

struct QuoteSource {
    enum class Format { Script, Json, Ecb };
    // News (Kind=news): an RSS or Atom feed of one security's headlines; of
    // its keys only Url ({symbol}), Symbol, UserAgent and [Hosts] count.
    // Rates (Kind=rates): the day's exchange rates, Format=ecb (the European
    // Central Bank's daily document); only Url, UserAgent and [Hosts] count.
    enum class Kind { Quote, Search, News, Rates };
    // The figures a source can give, with the slot each goes to (slot -1: not
    // stored; the key and the time offset only steer the record).
    struct Figure {
        const char* name;
        int slot;
    };
    static const QList<Figure>& Figures();
    // The fields of a search source's match, in the order they are read.
    static const QStringList& SearchFields();

    Kind kind = Kind::Quote;
    QString fileName; // NAME of sources/NAME.ini
    QString name;     // [Source] Name: shown to the user
    QString url;      // with {symbol} or {symbols}; a search source's with {query}
    QString join = QStringLiteral("+");
    int batch = 30;
    int parallel = 4;
    bool serviceSymbol = true; // Symbol=service, else Symbol=list
    Format format = Format::Script;
    QString script;      // Format=script
    QString userAgent;   // empty: the program's own
    QString recordsPath; // Format=json: [Fields] records, an array of records; empty: one record
    QList<std::pair<QString, QStringList>> fields; // Format=json: figure, the paths to try in order
    // [Convert]
    bool epochTime = false;     // Time=epoch: seconds since 1970, shown as "HH:MM"
    bool computeChange = false; // Change=compute: price minus previous close when none is given
    QChar decimal = QLatin1Char('.');
    QString currency; // Currency=: the currency of every answer that names none
    // [Currencies] SUFFIX=CODE: the currency of an answer that names none, by
    // the exchange suffix of its symbol (after the last dot, upper case);
    // before Currency=.
    QList<std::pair<QString, QString>> currencyBySuffix;
    QStringList missing;  // Missing=: texts that stand for "no value" ("N/D", "N/A")
    QString hostOverride; // [Hosts] NAME of Settings.ini, read by Load
    // Format=json: the paths laid out for reading answers in one pass (made by Load).
    std::shared_ptr<const JsonFigureReader> jsonReader;
    // A search source's [Source] Wkn=isin: it knows no WKNs, so a WKN typed
    // into the search is asked for as the German ISIN that holds it.
    bool wknAsIsin = false;
    // [History]: daily closes of past years, one security per request
    // (Format=json): Url= with {symbol}, times= the path to an array of
    // seconds since 1970, prices= the path to the closes of the same length.
    QString historyUrl; // empty: the source gives none
    QString historyTimes, historyPrices;

    bool OneSymbolPerRequest() const;
    // The currency of an answer about symbol that names none: by its suffix,
    // else Currency=, else "".
    QString CurrencyFor(const QString& symbol) const;
    // The paths for a figure; empty when the source names none.
    QStringList PathsOf(const QString& figure) const;

    // The directory of the source files, with a trailing "/".
    static QString Directory();
    static QString FilePath(const QString& fileName);
    // The names of the source files of that kind found (without ".ini"), sorted.
    static QStringList Available(Kind kind = Kind::Quote);
    // Reads sources/NAME.ini as a source of that kind. False with the German
    // reason in error (the file missing or of the other kind, a key with a
    // value that cannot be used).
    static bool Load(const QString& fileName, QuoteSource& out, QString& error, Kind kind = Kind::Quote);

    // The address of a request for these symbols (as they go into it, not yet
    // encoded): Url with the symbols put in, its scheme and authority replaced
    // by [Hosts] NAME of Settings.ini when that is set. False when the result
    // is no http or https address, with the German reason in out.problem.
    bool Address(const QStringList& symbols, UrlParts& out) const;
    QString AddressText(const QStringList& symbols) const;
    // The same for a search source and a typed text, which goes in
    // percent-encoded as UTF-8 (EncodeQueryText).
    bool QueryAddress(const QString& text, UrlParts& out) const;
    QString QueryAddressText(const QString& text) const;
    // The same for the [History] request of one symbol.
    bool HistoryAddress(const QString& symbol, UrlParts& out) const;
    QString HistoryAddressText(const QString& symbol) const;

    // "„KEY=“ in sources/NAME.ini": a setting of the file, as messages name it.
    QString SettingText(const QString& key) const;
    // The setting named when the address holds a line break: [Hosts], Join= or Url=.
    QString AddressSetting() const;

private:
    bool Checked(const QString& address, UrlParts& out) const;
    QString AddressTextOf(const QString& pattern, const QStringList& symbols) const;
    // The address with its scheme and authority replaced by hostOverride.
    QString WithHost(QString address) const;
};
