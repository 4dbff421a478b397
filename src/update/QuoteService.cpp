/*
 * Holds the built-in services and the settings of the choices as tables and looks things up in
 * them. An entry leads through ServiceChoiceOf to a row of ServiceSettings, whose source names
 * come from Settings.ini or the row's default. BuiltInQuoteService then tells whether a name is
 * one of the built-in rows, whose request is put together from BaseAddress and the Piece of an
 * entry.
 */
#include "update/QuoteService.h"

#include "model/QuoteEntry.h"
#include "net/QueryEncoding.h"
#include "storage/Settings.h"

const QuoteService QuoteServices[3] = {
    {"yahoo_german", "YahooGerman", "/q?&d=t&s=", true, "", "+", true, "yahoo.tsd", "EUR"},
    {"teledata", "Teledata", "/dab/channel/detailanz_main.html?", false, "&set+", "=on", false, "diraba.tsd",
     "EUR"},
    {"yahoo_us", "YahooUs", "/d/quotes.csv?e=.csv&f=sl1d1t1c1ohgv&s=", true, "", "+", true, "yahoous_lo.tsd",
     "USD"},
};

// A default names a row of QuoteServices by its exact text, so a service renamed there must be
// renamed here too. The empty default of Other leaves no name after the split.
const ServiceSetting ServiceSettings[ServiceChoiceCount] = {
    {ServiceChoice::GermanWkn, "GermanWkn", "yahoo_german"},
    {ServiceChoice::German, "German", "teledata"},
    {ServiceChoice::Us, "Us", "yahoo_us"},
    {ServiceChoice::Other, "Other", ""},
};

QStringList SourceNamesFor(const ServiceSetting& setting) {
    // QSettings reads "a,b" as a list, "a" as a text.
    const QVariant value = Settings::Value(QStringLiteral("Services/") + QLatin1String(setting.key),
                                           QString::fromLatin1(setting.defaultSource));
    const QStringList parts = value.typeId() == QMetaType::QStringList
                                  ? value.toStringList()
                                  : value.toString().split(QLatin1Char(','));
    QStringList names;
    // Blanks and repeats go, the order stays: "a, b,,a" gives a, b.
    for (const QString& part : parts)
        if (const QString name = part.trimmed(); !name.isEmpty() && !names.contains(name))
            names.append(name);
    return names;
}

QString SourceNameFor(const ServiceSetting& setting) {
    const QStringList names = SourceNamesFor(setting);
    return names.isEmpty() ? QString() : names.first();
}

ServiceChoice ServiceChoiceOf(const QuoteEntry& e) {
    if (e.IsCategory())
        return ServiceChoice::None;
    if (e.IsGermanExchange())
        return e.HasWknSymbol() ? ServiceChoice::GermanWkn : ServiceChoice::German;
    if (e.IsUsExchange())
        return ServiceChoice::Us;
    return ServiceChoice::Other;
}

const QuoteService* BuiltInQuoteService(const QString& name) {
    for (const QuoteService& s : QuoteServices)
        if (name == QLatin1String(s.name))
            return &s;
    return nullptr;
}

// When the split fails, problem gets the reason; setting is filled either way, so an error can
// name the line to change.
UrlParts QuoteService::BaseAddress() const {
    UrlParts parts;
    if (!UrlParts::Split(QStringLiteral("http://") + Settings::Authority(QString::fromLatin1(hostKey)) +
                             QString::fromLatin1(path),
                         parts))
        parts.problem = Settings::HostProblem(QString::fromLatin1(hostKey));
    parts.setting = QStringLiteral("\u201E%1=\u201C in [Hosts] von Settings.ini").arg(QLatin1String(hostKey));
    return parts;
}

// For a symbol X the teledata row gives "&set+X=on" and the yahoo_us row "X+".
QString QuoteService::Piece(const QuoteEntry& e) const {
    return QLatin1String(beforeSymbol) + EncodeQuerySymbol(serviceSymbol ? e.GetServiceSymbol() : e.symbol) +
           QLatin1String(afterSymbol);
}
