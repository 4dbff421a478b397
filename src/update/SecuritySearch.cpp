/*
 * Turns a typed text into one request to a search source and the JSON answer into a list of
 * matches. The Run that takes only a text loads the configured source and hands over to the other
 * Run. That one settles the text to ask, builds the address, fetches the page and reads the
 * matches, in this order, and stops at the first step that fails, with the reason in the outcome's
 * error.
 */
#include "update/SecuritySearch.h"

#include "model/QuoteEntry.h"
#include "net/HttpFetcher.h"
#include "storage/Settings.h"
#include "text/TextOps.h"
#include "update/SourceRecords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace SecuritySearch {

namespace {

bool Alphanumeric(QChar c) {
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

// ISO 6166: letters count as 10 to 35, then every second digit from the right
// is doubled, and the check digit fills the sum up to a multiple of ten.
int IsinCheckDigit(const QString& first11) {
    // Letters become two digits, so the doubling must count places in this string, not characters:
    // DE000123456 gives 1314000123456, whose sum below is 35, hence the check digit 5. Expects
    // ASCII letters and digits only, which IsWkn ensures for AskedText.
    QString digits;
    for (const QChar c : first11)
        digits += c.isDigit() ? QString(c) : QString::number(c.toUpper().unicode() - 'A' + 10);
    int sum = 0;
    bool twice = true; // the rightmost digit is doubled: the check digit comes behind it
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        int d = digits[i].unicode() - '0';
        // A doubled digit above 9 counts as its digit sum: 6 gives 12, and 12 - 9 = 3 = 1 + 2.
        if (twice)
            d = d * 2 > 9 ? d * 2 - 9 : d * 2;
        sum += d;
        twice = !twice;
    }
    // The outer remainder turns 10 into 0 when the sum is already a multiple of ten.
    return (10 - sum % 10) % 10;
}

SearchMatch MatchAt(const QuoteSource& source, const QJsonValue& item) {
    SearchMatch m;
    // Paired with SearchFields() by position: a field added or moved there must be added or moved
    // here too, or the loop writes to the wrong member or past the array.
    QString* targets[] = {&m.symbol, &m.name, &m.exchange, &m.type};
    const QStringList& fields = QuoteSource::SearchFields();
    // A path that gives an empty text does not settle a field; the next path is tried.
    for (int f = 0; f < fields.size(); ++f)
        for (const QString& path : source.PathsOf(fields[f]))
            if (JsonValueAt(item, path, *targets[f]) && !targets[f]->isEmpty())
                break;
    return m;
}

} // namespace

QString ConfiguredSource() {
    return Settings::Value(QStringLiteral("Search/Source"), QLatin1String(DefaultSource))
        .toString()
        .trimmed();
}

bool IsWkn(const QString& text) {
    if (text.size() != 6)
        return false;
    for (const QChar c : text)
        if (!Alphanumeric(c))
            return false;
    // QuoteEntry's own WKN test decides, run on a throwaway entry in upper case, so that the case
    // typed makes no difference.
    QuoteEntry probe;
    probe.symbol = TextOps::ToUpper(text);
    return probe.HasWknSymbol();
}

QString GermanIsin(const QString& wkn) {
    const QString first11 = QStringLiteral("DE000") + TextOps::ToUpper(wkn);
    return first11 + QString::number(IsinCheckDigit(first11));
}

QString AskedText(const QuoteSource& source, const QString& typed, QString* note) {
    const QString text = TextOps::Trim(typed);
    // note is written only in this branch; otherwise it keeps what the caller had in it.
    if (source.wknAsIsin && IsWkn(text)) {
        const QString isin = GermanIsin(text);
        if (note)
            *note = QStringLiteral("WKN %1 gesucht als ISIN %2.").arg(TextOps::ToUpper(text), isin);
        return isin;
    }
    return text;
}

// Appends to out without clearing it, and leaves it alone when it returns false.
bool Matches(const QuoteSource& source, const QString& page, QList<SearchMatch>& out, QString& error) {
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(page.toUtf8(), &parseError);
    if (doc.isNull()) {
        error = QStringLiteral("Die Antwort der Suchquelle ist kein JSON-Dokument (%1 bei Zeichen %2).")
                    .arg(parseError.errorString())
                    .arg(parseError.offset);
        return false;
    }
    const QJsonValue root = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    // Without a records path the answer itself must be the array; an object then fails the test
    // below.
    const QJsonValue list = source.recordsPath.isEmpty() ? root : JsonAt(root, source.recordsPath);
    if (!list.isArray()) {
        error = QStringLiteral("Die Antwort der Suchquelle enthält keine Liste unter \u201E%1\u201C.")
                    .arg(source.recordsPath);
        return false;
    }
    for (const QJsonValue& item : list.toArray()) {
        SearchMatch m = MatchAt(source, item);
        if (!m.symbol.isEmpty())
            out.append(std::move(m));
    }
    return true;
}

QString GermanType(const QString& type) {
    static const std::pair<const char*, const char*> names[] = {
        {"EQUITY", "Aktie"},
        {"ETF", "ETF"},
        {"MUTUALFUND", "Fonds"},
        {"FUND", "Fonds"},
        {"INDEX", "Index"},
        {"CURRENCY", "Währung"},
        {"CRYPTOCURRENCY", "Kryptowährung"},
        {"FUTURE", "Future"},
        {"OPTION", "Option"},
    };
    const QString upper = TextOps::ToUpper(TextOps::Trim(type));
    for (const auto& [code, german] : names)
        if (upper == QLatin1String(code))
            return QString::fromUtf8(german);
    return TextOps::Trim(type);
}

SearchOutcome Run(const QString& typed, const std::atomic<bool>* cancel) {
    const QString name = ConfiguredSource();
    SearchOutcome outcome;
    if (name.isEmpty()) {
        outcome.error =
            QStringLiteral("Es ist keine Suchquelle eingestellt (Settings.ini, [Search] Source=).");
        return outcome;
    }
    QuoteSource source;
    if (!QuoteSource::Load(name, source, outcome.error, QuoteSource::Kind::Search))
        return outcome;
    return Run(source, typed, cancel);
}

SearchOutcome Run(const QuoteSource& source, const QString& typed, const std::atomic<bool>* cancel) {
    SearchOutcome outcome;
    outcome.asked = AskedText(source, typed, &outcome.note);
    if (outcome.asked.isEmpty()) {
        outcome.error = QStringLiteral("Bitte einen Suchbegriff eingeben.");
        return outcome;
    }
    UrlParts address;
    if (!source.QueryAddress(outcome.asked, address)) {
        outcome.error = address.problem;
        return outcome;
    }
    HttpFetcher fetcher(Settings::Net());
    fetcher.SetQuiet(true);
    // Only a pointer is handed on, so the caller must keep the flag alive until Run returns.
    fetcher.SetCancelFlag(cancel);
    fetcher.SetUserAgent(source.userAgent.toUtf8(), source.SettingText(QStringLiteral("UserAgent")));
    const FetchResult result = fetcher.Fetch(address);
    // Copied before the result code is looked at, so that a failed or cancelled search still
    // reports them.
    outcome.status = result.status;
    outcome.cancelled = result.cancelled;
    if (result.code == HttpFetcher::StatusError) {
        outcome.error = QStringLiteral("Die Suchquelle antwortete mit dem Status %1.").arg(result.status);
        return outcome;
    }
    if (result.code != HttpFetcher::PageRead) {
        outcome.error = QStringLiteral("Die Suche ging nicht durch: %1").arg(result.errorText);
        return outcome;
    }
    outcome.answered = Matches(source, result.text, outcome.matches, outcome.error);
    return outcome;
}

} // namespace SecuritySearch
