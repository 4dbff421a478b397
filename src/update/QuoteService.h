#pragma once
// The three quote services of the program, one row of data each, and the
// choice among them that the entry's symbol makes. The quote run walks the
// rows; nothing else about a service is written down anywhere.
#include "net/UrlParts.h"

#include <QString>
#include <QStringList>

class QuoteEntry;

// The outcomes of the choice of service: by exchange, and for German
// securities by whether the symbol is a WKN. In the order they are asked.
enum class ServiceChoice { GermanWkn, German, Us, Other, None };
constexpr int ServiceChoiceCount = 4; // None is never asked for

// The case of an entry; None for a category.
ServiceChoice ServiceChoiceOf(const QuoteEntry& entry);

// The entries a service asks for are those of the choice that [Services]
// gives it (by default its own: ServiceSettings below).
struct QuoteService {
    const char* name;         // its name as a source ([Services] values)
    const char* hostKey;      // [Hosts] key in Settings.ini: host[:port]
    const char* path;         // path and query of the base address
    bool serviceSymbol;       // GetServiceSymbol(), else the symbol as written
    const char* beforeSymbol; // the piece an entry adds: before, symbol, after
    const char* afterSymbol;
    bool dropsLastCharacter; // the query's final character (the last "+") goes
    const char* script;
    const char* currency; // of every figure it gives: German exchanges in euros, US ones in dollars

    // "http://" + the host[:port] from Settings.ini + path, split.
    UrlParts BaseAddress() const;
    // The piece the entry adds to the query (symbol percent-encoded where it is not plain).
    QString Piece(const QuoteEntry& entry) const;
};

extern const QuoteService QuoteServices[3];
// The built-in service of that name, or none.
const QuoteService* BuiltInQuoteService(const QString& name);

// [Services] of Settings.ini: the source that serves each choice, by name: a
// built-in service or a file sources/NAME.ini. In the order they are asked.
struct ServiceSetting {
    ServiceChoice choice;
    const char* key;
    const char* defaultSource; // "": not fetched
};
extern const ServiceSetting ServiceSettings[ServiceChoiceCount];
// The source named for the choice (its default when the key is missing; an
// empty value: not fetched). For a list, its first source.
QString SourceNameFor(const ServiceSetting& setting);
// Every source named for the choice, in order ("yahoo_chart,stooq": the next
// one is asked for what the one before did not deliver); empty: not fetched.
QStringList SourceNamesFor(const ServiceSetting& setting);

// A batch covers this many list positions.
constexpr int QuoteBatchPositions = 30;
