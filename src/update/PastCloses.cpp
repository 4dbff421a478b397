/*
 * Gets the past closes of one security with a single fetch. FetchPastCloses has PastClosesSource
 * find and load the quote source, builds the history address from it, fetches that and hands the
 * answer to ReadPastCloses, which pairs an array of times with an array of prices. A step that
 * fails leaves its German reason in error and ends the run, so answered turns true only after at
 * least one close was read.
 */
#include "update/PastCloses.h"

#include "model/QuoteEntry.h"
#include "net/HttpFetcher.h"
#include "storage/Settings.h"
#include "text/TextOps.h"
#include "update/QuoteService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <cmath>

namespace {

// The value at a dotted path of object keys and array positions.
QJsonValue ValueAt(QJsonValue v, const QString& path) {
    // An empty path gives v itself. Objects are asked first, so a part such as "0" is a key in an
    // object but a position in an array: in {"a":[{"t":[5]}]} the path "a.0.t" gives [5]. A
    // missing key yields Undefined, which is neither object nor array, so a further part ends the
    // walk.
    for (const QString& part : path.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        bool isIndex = false;
        const int index = part.toInt(&isIndex);
        if (v.isObject())
            v = v.toObject().value(part);
        else if (v.isArray() && isIndex && index >= 0 && index < v.toArray().size())
            v = v.toArray().at(index);
        else
            return QJsonValue(QJsonValue::Undefined);
    }
    return v;
}

} // namespace

// True means that source is loaded and its historyUrl is not empty, which HistoryAddress needs.
// After false, source may still hold a loaded file, so callers go by the result.
bool PastClosesSource(const QString& symbol, QuoteSource& source, QString& error) {
    QuoteEntry entry;
    entry.symbol = TextOps::ToUpper(symbol);
    const ServiceChoice choice = ServiceChoiceOf(entry);
    QString name;
    // A category has the choice None, which no row carries, so name stays empty and is refused
    // below. Of several sources in a setting the first one counts.
    for (const ServiceSetting& setting : ServiceSettings)
        if (setting.choice == choice)
            name = SourceNameFor(setting);
    if (name.isEmpty()) {
        error =
            QStringLiteral("Für %1 ist in Settings.ini [Services] keine Kursquelle eingestellt.").arg(symbol);
        return false;
    }
    if (BuiltInQuoteService(name)) {
        error = QStringLiteral(
                    "Der eingebaute Dienst \u201E%1\u201C liefert keine früheren Kurse; das können nur "
                    "Kursquellen in sources/ mit einem Abschnitt [History].")
                    .arg(name);
        return false;
    }
    if (!QuoteSource::Load(name, source, error))
        return false;
    if (source.historyUrl.isEmpty()) {
        error = QStringLiteral(
                    "Die Kursquelle \u201E%1\u201C liefert keine früheren Kurse: Ihre Datei hat keinen "
                    "Abschnitt [History].")
                    .arg(name);
        return false;
    }
    return true;
}

bool ReadPastCloses(const QuoteSource& source, const QString& text, QList<HistoryPoint>& closes,
                    QString& error) {
    closes.clear();
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (doc.isNull()) {
        error = QStringLiteral("Die Antwort ist kein JSON-Dokument.");
        return false;
    }
    // Wrapped in one QJsonValue so that a path can start at an object or at an array.
    const QJsonValue root = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    const QJsonArray times = ValueAt(root, source.historyTimes).toArray();
    const QJsonArray prices = ValueAt(root, source.historyPrices).toArray();
    // toArray() turns a missing or wrongly typed value into an empty array, hence the first
    // message. Times and prices belong together by position, so unequal lengths cannot be paired.
    if (times.isEmpty() || times.size() != prices.size()) {
        error = times.isEmpty() ? QStringLiteral("Die Antwort enthält keine früheren Kurse (%1 fehlt).")
                                      .arg(source.historyTimes)
                                : QStringLiteral("Die Antwort enthält %1 Zeiten, aber %2 Kurse.")
                                      .arg(times.size())
                                      .arg(prices.size());
        return false;
    }
    closes.reserve(times.size());
    for (qsizetype i = 0; i < times.size(); ++i) {
        // A day without trading comes as null; anything but a number is no close.
        const double time = times.at(i).toDouble(std::nan(""));
        const double price = prices.at(i).toDouble(std::nan(""));
        // A pair is dropped as a whole, so the others keep their own times: prices 10, null, 0, 12
        // leave two points.
        if (std::isfinite(time) && std::isfinite(price) && price > 0)
            closes.append(HistoryPoint{qint64(time), price});
    }
    if (closes.isEmpty()) {
        error = QStringLiteral("Die Antwort enthält keinen früheren Kurs.");
        return false;
    }
    return true;
}

PastCloses FetchPastCloses(const QString& symbol, const std::atomic<bool>* cancel) {
    PastCloses out;
    QuoteSource source;
    if (!PastClosesSource(symbol, source, out.error))
        return out;
    QuoteEntry entry;
    entry.symbol = TextOps::ToUpper(symbol);
    const QString asked = source.serviceSymbol ? entry.GetServiceSymbol() : entry.symbol;
    UrlParts address;
    if (!source.HistoryAddress(asked, address)) {
        out.error = address.problem;
        return out;
    }
    out.address = source.HistoryAddressText(asked);
    HttpFetcher fetcher(Settings::Net());
    fetcher.SetQuiet(true);
    fetcher.SetCancelFlag(cancel);
    fetcher.SetUserAgent(source.userAgent.toUtf8(), source.SettingText(QStringLiteral("UserAgent")));
    const FetchResult result = fetcher.Fetch(address);
    if (result.code == HttpFetcher::StatusError) {
        out.error = QStringLiteral("Die Kursquelle antwortete mit dem Status %1.").arg(result.status);
        return out;
    }
    if (!result.PageRead()) {
        out.error = result.cancelled ? QStringLiteral("Abgebrochen.") : result.errorText;
        return out;
    }
    out.answered = ReadPastCloses(source, result.text, out.closes, out.error);
    return out;
}
