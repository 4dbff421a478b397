/*
 * Fetches and reads one security's headlines in a single blocking call. The configured source is
 * loaded, the symbol is put into the spelling it expects, and the page goes through FeedReader.
 * Each step that fails ends the call with its own message in error.
 */
#include "update/SecurityNews.h"

#include "model/QuoteEntry.h"
#include "net/HttpFetcher.h"
#include "storage/Settings.h"
#include "text/TextOps.h"
#include "update/QuoteSource.h"

QString SecurityNews::SourceName() {
    return Settings::Value(QStringLiteral("Services/News"), QStringLiteral("yahoo_news"))
        .toString()
        .trimmed();
}

bool SecurityNews::Fetch(const QString& symbol, QList<FeedItem>& items, QString& error,
                         const std::atomic<bool>* cancel) {
    // Emptied first, so a failure before the feed is read leaves no headlines of an earlier call.
    items.clear();
    const QString name = SourceName();
    if (name.isEmpty()) {
        error = QStringLiteral("In Settings.ini ist keine Nachrichtenquelle gewählt ([Services] News=).");
        return false;
    }
    QuoteSource source;
    if (!QuoteSource::Load(name, source, error, QuoteSource::Kind::News))
        return false;
    // As the watch list holds symbols: upper case.
    const QString upper = TextOps::ToUpper(symbol);
    // A source with Symbol=list gets the upper-case symbol as it is; otherwise the service
    // spelling is joined from its two parts.
    QString asked = upper;
    if (source.serviceSymbol) {
        const QuoteEntry::ServiceSpelling spelling = QuoteEntry::ServiceSpellingOf(upper);
        asked = spelling.head.toString() + spelling.code.toString();
    }
    UrlParts address;
    if (!source.Address({asked}, address)) {
        error = address.problem;
        return false;
    }
    HttpFetcher fetcher(Settings::Net());
    fetcher.SetQuiet(true);
    fetcher.SetCancelFlag(cancel);
    // An empty UserAgent= leaves the fetcher's own in place.
    if (!source.userAgent.isEmpty())
        fetcher.SetUserAgent(source.userAgent.toUtf8());
    const FetchResult result = fetcher.Fetch(address);
    // Names the page in messages and is also handed to ReadItems as the feed's address.
    const QString where = source.AddressText({asked});
    // Looked at before PageRead, so that an HTTP error is reported with its status number.
    if (result.code == HttpFetcher::StatusError) {
        error = QStringLiteral("Die Nachrichten zu %1 kamen nicht: %2 antwortet mit Status %3.")
                    .arg(symbol, where)
                    .arg(result.status);
        return false;
    }
    if (!result.PageRead()) {
        error = QStringLiteral("Die Nachrichten zu %1 kamen nicht: %2").arg(symbol, result.errorText);
        return false;
    }
    // Set in advance for a page that fails LooksLikeFeed, because ReadItems, which can give a
    // reason of its own, is then not called.
    QString reason = QStringLiteral("kein RSS- oder Atom-Feed");
    if (!FeedReader::LooksLikeFeed(result.text) ||
        !FeedReader::ReadItems(result.text, where, items, &reason)) {
        error = QStringLiteral("Die Nachrichten zu %1 sind nicht lesbar (%2): %3").arg(symbol, where, reason);
        return false;
    }
    return true;
}
