/*
 * Turns an ini file in sources/ into a QuoteSource and builds request addresses from it. Load
 * checks the name, reads the file under loadMutex, lets the loader for its kind check and fill the
 * keys, and hands the result out once the checks have passed. Address, QueryAddress and
 * HistoryAddress then fill a pattern with encoded symbols or text, put in the host from
 * Settings.ini and go through Checked, which adds the setting to name in errors and, on failure, a
 * German reason.
 */
#include "update/QuoteSource.h"

#include "update/JsonFigureReader.h"

#include "model/ProgramDirectory.h"
#include "net/QueryEncoding.h"
#include "net/RequestText.h"
#include "storage/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSettings>

namespace {

// QSettings keeps the files it read in a cache shared by all threads, and
// releases their texts inside Qt. Quote runs load sources on worker threads at
// once: one lock around every load, and texts of their own in the result, so
// that nothing of the cache is shared beyond it.
QMutex loadMutex;

// Building from pointer and length copies the characters. A plain QString copy would share its
// data block with the text in the cache.
QString Own(const QString& text) {
    return QString(text.constData(), text.size());
}

// A value as written: QSettings gives a list for a value with commas in it.
QString Text(const QSettings& ini, const QString& key, const QString& fallback = {}) {
    // The fallback stands in for a missing key, not for an empty value: "Format=" gives an empty
    // text, which the loaders then refuse, while a file without Format gets the default.
    const QVariant v = ini.value(key);
    if (!v.isValid())
        return fallback;
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(QLatin1Char(','));
    return Own(v.toString());
}

// A file without Kind= is a quote source. An empty or unknown kind comes back as written, so that
// Load can refuse it by name.
QString KindOf(const QSettings& ini) {
    return Text(ini, QStringLiteral("Source/Kind"), QStringLiteral("quote")).trimmed();
}

// A file of an unknown kind counts as a quote source, where its reason shows.
QuoteSource::Kind KindNamed(const QString& kind) {
    if (kind == QLatin1String("search"))
        return QuoteSource::Kind::Search;
    if (kind == QLatin1String("news"))
        return QuoteSource::Kind::News;
    if (kind == QLatin1String("rates"))
        return QuoteSource::Kind::Rates;
    return QuoteSource::Kind::Quote;
}

// Reads a whole number from 1 to most. A missing or empty value gives the fallback, which is not
// checked against most. On failure out stays as it was and error names the key without its group:
// Source/Batch with the value 0 and most 1000 gives "Batch=0 ist keine Zahl von 1 bis 1000."
bool Count(const QSettings& ini, const QString& key, int fallback, int most, int& out, QString& error) {
    const QString text = Text(ini, key).trimmed();
    if (text.isEmpty()) {
        out = fallback;
        return true;
    }
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok || n < 1 || n > most) {
        error = QStringLiteral("%1=%2 ist keine Zahl von 1 bis %3.")
                    .arg(key.section(QLatin1Char('/'), 1), text)
                    .arg(most);
        return false;
    }
    out = n;
    return true;
}

// Every request at once has a thread and a connection of its own: a few are
// enough to hide a slow server, and a service should not see a crowd.
constexpr int MostParallel = 16;

// Scheme and authority of an address, and the rest behind them.
bool SplitAuthority(const QString& url, QString& front, QString& rest) {
    const qsizetype scheme = url.indexOf(QLatin1String("://"));
    if (scheme <= 0)
        return false;
    qsizetype end = scheme + 3;
    while (end < url.size() && url[end] != QLatin1Char('/') && url[end] != QLatin1Char('?') &&
           url[end] != QLatin1Char('#'))
        ++end;
    front = url.left(end);
    rest = url.mid(end);
    return true;
}

} // namespace

// The names double as the keys that LoadQuoteKeys looks for in [Fields], so renaming one changes
// what source files must contain. The list is built at the first call and shared from then on.
const QList<QuoteSource::Figure>& QuoteSource::Figures() {
    static const QList<Figure> figures = {
        {"key", -1},          {"name", 0}, {"price", 3},       {"change", 4},
        {"time", 2},          {"high", 8}, {"low", 7},         {"openPrice", 11},
        {"previousClose", 5}, {"wkn", 12}, {"timeOffset", -1}, {"currency", -1},
    };
    return figures;
}

// The keys a search source may have in [Fields] besides records. LoadSearchKeys insists on symbol;
// the others may be missing.
const QStringList& QuoteSource::SearchFields() {
    static const QStringList fields = {QStringLiteral("symbol"), QStringLiteral("name"),
                                       QStringLiteral("exchange"), QStringLiteral("type")};
    return fields;
}

// "{symbol}" is not part of "{symbols}", because the closing brace differs in place, so the two
// placeholders can be told apart by a plain search.
bool QuoteSource::OneSymbolPerRequest() const {
    return !url.contains(QLatin1String("{symbols}"));
}

// With L=GBp in [Currencies], "ABC.L" gives GBp, and so does "A.B.l": the part after the last dot
// counts, in either case. A symbol without a dot or with an unlisted suffix gets Currency= from
// [Convert], which may be empty.
QString QuoteSource::CurrencyFor(const QString& symbol) const {
    const qsizetype dot = symbol.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) {
        const QStringView suffix = QStringView(symbol).mid(dot + 1);
        for (const auto& [code, c] : currencyBySuffix)
            if (suffix.compare(code, Qt::CaseInsensitive) == 0)
                return c;
    }
    return currency;
}

// An empty list means that the file names no path for the figure. The loaders use this to insist
// on the paths they cannot do without.
QStringList QuoteSource::PathsOf(const QString& figure) const {
    for (const auto& [f, paths] : fields)
        if (f == figure)
            return paths;
    return {};
}

// The name is simply appended, so ProgramDirectory() has to end with a separator.
QString QuoteSource::Directory() {
    return ProgramDirectory() + QStringLiteral("sources/");
}

QString QuoteSource::FilePath(const QString& fileName) {
    return Directory() + fileName + QStringLiteral(".ini");
}

// Looks at the kind alone. A name listed here can still be refused by Load, which then gives the
// reason.
QStringList QuoteSource::Available(Kind kind) {
    QStringList names;
    const QStringList files =
        QDir(Directory()).entryList({QStringLiteral("*.ini")}, QDir::Files | QDir::Readable, QDir::Name);
    // Held over the whole loop, because each QSettings object works on the shared cache. QMutex is
    // not recursive, so calling Load inside this loop would block for good.
    QMutexLocker lock(&loadMutex);
    for (const QString& f : files) {
        const QSettings ini(Directory() + f, QSettings::IniFormat);
        // A file of an unknown kind is offered as a quote source, where its reason shows.
        if (KindNamed(KindOf(ini)) == kind)
            names.append(f.chopped(4));
    }
    return names;
}

namespace {

// [Fields] figure=a.b|c.d: the paths to try, in order.
QStringList PathsIn(const QSettings& ini, const QString& figure) {
    // The key is read relative to the group the caller has opened, here [Fields]. "a.b | |c.d"
    // gives the two paths a.b and c.d; a missing key gives none.
    QStringList paths;
    for (const QString& p : Text(ini, figure).split(QLatin1Char('|'), Qt::SkipEmptyParts))
        if (!p.trimmed().isEmpty())
            paths.append(p.trimmed());
    return paths;
}

// What only a search source has: Url= with {query}, the JSON paths of a match
// and the WKN rule.
bool LoadSearchKeys(QSettings& ini, QuoteSource& s, QString& reason) {
    // The placeholder is what QueryAddressText replaces. Without it each search would send the
    // same address.
    if (!s.url.contains(QLatin1String("{query}"))) {
        reason = QStringLiteral("Url= enthält kein {query}.");
        return false;
    }
    const QString format = Text(ini, QStringLiteral("Source/Format"), QStringLiteral("json")).trimmed();
    if (format != QLatin1String("json")) {
        reason = QStringLiteral("Format=%1: eine Suchquelle liest JSON (Format=json).").arg(format);
        return false;
    }
    s.format = QuoteSource::Format::Json;
    const QString wkn = Text(ini, QStringLiteral("Source/Wkn"), QStringLiteral("query")).trimmed();
    if (wkn != QLatin1String("query") && wkn != QLatin1String("isin")) {
        reason = QStringLiteral("Wkn=%1: erlaubt sind query und isin.").arg(wkn);
        return false;
    }
    s.wknAsIsin = wkn == QLatin1String("isin");
    // Keys are relative to the group until endGroup. Load goes on reading "Source/UserAgent" from
    // the same ini, which would be looked up below Fields if the group stayed open.
    ini.beginGroup(QStringLiteral("Fields"));
    s.recordsPath = Text(ini, QStringLiteral("records")).trimmed();
    // A field without a path is left out of fields rather than stored empty, so PathsOf gives an
    // empty list for it.
    for (const QString& field : QuoteSource::SearchFields())
        if (const QStringList paths = PathsIn(ini, field); !paths.isEmpty())
            s.fields.append({field, paths});
    ini.endGroup();
    if (s.PathsOf(QStringLiteral("symbol")).isEmpty()) {
        reason = QStringLiteral("Eine Suchquelle braucht in [Fields] einen Pfad für symbol.");
        return false;
    }
    return true;
}

// What only a quote source has: the requests' symbols, the figures and [Convert].
bool LoadNewsKeys(QSettings& ini, QuoteSource& s, QString& reason) {
    if (!s.url.contains(QLatin1String("{symbol}"))) {
        reason = QStringLiteral("Url= enthält kein {symbol}.");
        return false;
    }
    // A {symbol} pattern takes one symbol, so Batch= is not read for this kind.
    s.batch = 1;
    const QString symbol = Text(ini, QStringLiteral("Source/Symbol"), QStringLiteral("service")).trimmed();
    if (symbol != QLatin1String("service") && symbol != QLatin1String("list")) {
        reason = QStringLiteral("Symbol=%1: erlaubt sind service und list.").arg(symbol);
        return false;
    }
    // True sends the symbol in the service's form, false as the list writes it. The check above
    // leaves no third value.
    s.serviceSymbol = symbol == QLatin1String("service");
    return true;
}

// What only a rates source has: its format.
bool LoadRatesKeys(QSettings& ini, QuoteSource& s, QString& reason) {
    // A missing Format= counts as ecb here, while search sources default to json and quote sources
    // to script. Url= needs no placeholder, since a rates source is not asked for by symbol.
    const QString format = Text(ini, QStringLiteral("Source/Format"), QStringLiteral("ecb")).trimmed();
    if (format != QLatin1String("ecb")) {
        reason = QStringLiteral("Format=%1: eine Quelle der Wechselkurse liest Format=ecb.").arg(format);
        return false;
    }
    s.format = QuoteSource::Format::Ecb;
    s.batch = 1;
    return true;
}

// Stops at the first bad key and leaves its reason. By then s may be half filled, which does no
// harm, because Load works on a local object and drops it.
bool LoadQuoteKeys(QSettings& ini, QuoteSource& s, QString& reason) {
    if (!s.url.contains(QLatin1String("{symbol}")) && !s.url.contains(QLatin1String("{symbols}"))) {
        reason = QStringLiteral("Url= enthält weder {symbol} noch {symbols}.");
        return false;
    }
    // Not trimmed, unlike the values around it: a blank in quotes can be meant as the separator. A
    // missing key keeps the default that s already has.
    s.join = Text(ini, QStringLiteral("Source/Join"), s.join);
    // Batch is 30 unless set, at most 1000; Parallel is 4 unless set, at most MostParallel. The ||
    // stops at the first bad value, so its reason is not overwritten.
    if (!Count(ini, QStringLiteral("Source/Batch"), 30, 1000, s.batch, reason) ||
        !Count(ini, QStringLiteral("Source/Parallel"), 4, MostParallel, s.parallel, reason))
        return false;
    // AddressTextOf puts just the first symbol in place of {symbol}; a larger batch would lose the
    // rest. This comes after Count, so a bad Batch= is refused even where its value is not used.
    if (s.OneSymbolPerRequest())
        s.batch = 1;
    const auto fail = [&](const QString& why) {
        reason = why;
        return false;
    };

    const QString symbol = Text(ini, QStringLiteral("Source/Symbol"), QStringLiteral("service")).trimmed();
    if (symbol != QLatin1String("service") && symbol != QLatin1String("list"))
        return fail(QStringLiteral("Symbol=%1: erlaubt sind service und list.").arg(symbol));
    s.serviceSymbol = symbol == QLatin1String("service");

    const QString format = Text(ini, QStringLiteral("Source/Format"), QStringLiteral("script")).trimmed();
    // The two formats need different keys: script a file name, json the paths in [Fields]. Keys of
    // the other format are not read and raise no error.
    if (format == QLatin1String("script")) {
        s.format = QuoteSource::Format::Script;
        s.script = Text(ini, QStringLiteral("Source/Script")).trimmed();
        if (s.script.isEmpty())
            return fail(
                QStringLiteral("Format=script braucht Script= mit dem Namen der Seitenbeschreibung."));
        // Like source names: a file of the program directory, never a path beside or above it.
        if (s.script.contains(QLatin1Char('/')) || s.script.contains(QLatin1Char('\\')) ||
            s.script.contains(QLatin1String("..")))
            return fail(
                QStringLiteral("Script=%1: erlaubt ist nur der Name einer Datei im Programmverzeichnis, "
                               "ohne \u201E/\u201C und \u201E..\u201C.")
                    .arg(s.script));
    } else if (format == QLatin1String("json")) {
        s.format = QuoteSource::Format::Json;
        ini.beginGroup(QStringLiteral("Fields"));
        s.recordsPath = Text(ini, QStringLiteral("records")).trimmed();
        // fields follows the order of Figures(), not that of the file. Names in [Fields] that are
        // not in that list are passed over without a message.
        for (const QuoteSource::Figure& f : QuoteSource::Figures())
            if (const QStringList paths = PathsIn(ini, QLatin1String(f.name)); !paths.isEmpty())
                s.fields.append({QLatin1String(f.name), paths});
        ini.endGroup();
        // Price is the one figure a JSON source must name. The test comes after endGroup, so the
        // group is closed on this way out too.
        if (s.PathsOf(QStringLiteral("price")).isEmpty())
            return fail(QStringLiteral("Format=json braucht in [Fields] einen Pfad für price."));
    } else {
        return fail(QStringLiteral("Format=%1: erlaubt sind script und json.").arg(format));
    }

    // These options hold for both formats. Each has a default for a missing key and refuses other
    // words, so a misspelt value is reported instead of quietly acting as the default.
    const QString time = Text(ini, QStringLiteral("Convert/Time"), QStringLiteral("text")).trimmed();
    if (time != QLatin1String("text") && time != QLatin1String("epoch"))
        return fail(QStringLiteral("[Convert] Time=%1: erlaubt sind text und epoch.").arg(time));
    s.epochTime = time == QLatin1String("epoch");
    const QString change = Text(ini, QStringLiteral("Convert/Change"), QStringLiteral("given")).trimmed();
    if (change != QLatin1String("given") && change != QLatin1String("compute"))
        return fail(QStringLiteral("[Convert] Change=%1: erlaubt sind given und compute.").arg(change));
    s.computeChange = change == QLatin1String("compute");
    // QSettings reads "Decimal=," as a list of two empty texts. Text joins them with a comma,
    // which restores the value as it was written.
    const QString decimal = Text(ini, QStringLiteral("Convert/Decimal"), QStringLiteral(".")).trimmed();
    if (decimal != QLatin1String(".") && decimal != QLatin1String(","))
        return fail(QStringLiteral("[Convert] Decimal=%1: erlaubt sind . und ,").arg(decimal));
    // The check above leaves exactly one character, so the index is valid.
    s.decimal = decimal[0];
    // One code for every answer that names none itself ([Fields] currency=).
    s.currency = Text(ini, QStringLiteral("Convert/Currency")).trimmed();
    static const QRegularExpression currencyCode(QStringLiteral("^[A-Za-z]{3}$"));
    if (!s.currency.isEmpty() && !currencyCode.match(s.currency).hasMatch())
        return fail(QStringLiteral("[Convert] Currency=%1: erwartet ist ein Kürzel aus drei Buchstaben "
                                   "(EUR, USD, GBp).")
                        .arg(s.currency));
    // The keys of this group are the data: each one is a suffix and its value the currency code.
    // CurrencyFor searches the resulting list.
    ini.beginGroup(QStringLiteral("Currencies"));
    const QStringList suffixes = ini.childKeys();
    for (const QString& suffix : suffixes) {
        // A value with commas, such as L=GBp,USD, arrives as a list of several texts; toString()
        // makes that empty, and the test below refuses it.
        const QString code = ini.value(suffix).toString().trimmed();
        if (!currencyCode.match(code).hasMatch() || suffix.trimmed().isEmpty()) {
            ini.endGroup();
            return fail(QStringLiteral("[Currencies] %1=%2: erwartet ist ein Börsenkürzel und ein "
                                       "Währungskürzel aus drei Buchstaben (L=GBp).")
                            .arg(suffix, code));
        }
        // The suffix is stored in capitals, but the code keeps its case, because GBp (pence) and
        // GBP (pounds) are different units.
        s.currencyBySuffix.append({Own(suffix.trimmed().toUpper()), Own(code)});
    }
    ini.endGroup();
    // Here the comma does separate: "N/A,-" gives two texts. A single text becomes a list of one,
    // and a missing key an empty list.
    for (const QString& m : ini.value(QStringLiteral("Convert/Missing")).toStringList())
        if (!m.trimmed().isEmpty())
            s.missing.append(Own(m.trimmed()));

    // The section is optional. An empty historyUrl marks a source without past closes, and
    // PastClosesSource tests for just that; the other two keys are not looked at then.
    s.historyUrl = Text(ini, QStringLiteral("History/Url")).trimmed();
    if (!s.historyUrl.isEmpty()) {
        s.historyTimes = Text(ini, QStringLiteral("History/times")).trimmed();
        s.historyPrices = Text(ini, QStringLiteral("History/prices")).trimmed();
        UrlParts probe;
        // ReadPastCloses parses the answer as JSON, so another format could not be read.
        if (s.format != QuoteSource::Format::Json)
            return fail(QStringLiteral("[History] gibt es nur mit Format=json."));
        // {symbols} will not do here, since a history request is for one security. The pattern is
        // split with its placeholder still in it, which tests scheme and host before a symbol is
        // known.
        if (!s.historyUrl.contains(QLatin1String("{symbol}")) || !UrlParts::Split(s.historyUrl, probe))
            return fail(QStringLiteral("[History] Url= ist keine http- oder https-Adresse mit {symbol}."));
        // An empty path would make ValueAt return the root of the answer instead of one of its
        // arrays.
        if (s.historyTimes.isEmpty() || s.historyPrices.isEmpty())
            return fail(QStringLiteral("[History] braucht die Pfade times= und prices=."));
    }
    return true;
}

} // namespace

// The caller says which kind it expects, and a file of another kind is refused. On success out is
// replaced as a whole; on failure it keeps its old content and error holds the German reason.
bool QuoteSource::Load(const QString& fileName, QuoteSource& out, QString& error, Kind kind) {
    const bool search = kind == Kind::Search;
    const QString what = search                ? QStringLiteral("Suchquelle")
                         : kind == Kind::News  ? QStringLiteral("Nachrichtenquelle")
                         : kind == Kind::Rates ? QStringLiteral("Quelle der Wechselkurse")
                                               : QStringLiteral("Kursquelle");
    const QString path = FilePath(fileName);
    const auto fail = [&](const QString& reason) {
        error =
            QStringLiteral("Die %1 \u201E%2\u201C ist nicht zu gebrauchen: %3").arg(what, fileName, reason);
        return false;
    };
    if (fileName.contains(QLatin1Char('/'))) {
        // Only the files in sources/ are sources, never a path beside or above them.
        error = QStringLiteral("Der Name einer %1 ist ein Dateiname ohne \u201E/\u201C: \u201E%2\u201C.")
                    .arg(what, fileName);
        return false;
    }
    // QSettings reports no error for a file that does not exist, so it would look like an empty
    // source further down. isFile() also turns away a directory of that name.
    if (fileName.isEmpty() || !QFileInfo(path).isFile()) {
        error =
            QStringLiteral("Die %1 \u201E%2\u201C fehlt: Es gibt keine Datei %3.").arg(what, fileName, path);
        return false;
    }
    // Stays locked until the return, so the loaders run under it without locking themselves.
    // Nothing called from here on may call Load or Available, as the mutex is not recursive.
    QMutexLocker lock(&loadMutex);
    QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        return fail(QStringLiteral("Die Datei %1 lässt sich nicht lesen.").arg(path));
    const QString fileKind = KindOf(ini);
    // Has to come before KindNamed, which turns an unknown kind into Quote and would hide the
    // misspelling.
    if (fileKind != QLatin1String("quote") && fileKind != QLatin1String("search") &&
        fileKind != QLatin1String("news") && fileKind != QLatin1String("rates"))
        return fail(QStringLiteral("Kind=%1: erlaubt sind quote, search, news und rates.").arg(fileKind));
    // The order of the tests picks the message. Once rates and news are ruled out on both sides,
    // one kind is quote and the other search, so search alone decides the last text.
    if (const Kind found = KindNamed(fileKind); found != kind) {
        if (kind == Kind::Rates)
            return fail(QStringLiteral("Die Datei ist keine Quelle der Wechselkurse (Kind=rates fehlt)."));
        if (found == Kind::Rates)
            return fail(QStringLiteral("Die Datei ist eine Quelle der Wechselkurse (Kind=rates)."));
        if (kind == Kind::News)
            return fail(QStringLiteral("Die Datei ist keine Nachrichtenquelle (Kind=news fehlt)."));
        if (found == Kind::News)
            return fail(QStringLiteral("Die Datei ist eine Nachrichtenquelle (Kind=news)."));
        return fail(search ? QStringLiteral("Die Datei ist eine Kursquelle (Kind=search fehlt).")
                           : QStringLiteral("Die Datei ist eine Suchquelle (Kind=search)."));
    }

    QuoteSource s;
    s.kind = kind;
    s.fileName = fileName;
    // The file name stands in when Name= is missing. An empty Name= stays empty.
    s.name = Text(ini, QStringLiteral("Source/Name"), fileName).trimmed();
    s.url = Text(ini, QStringLiteral("Source/Url")).trimmed();
    QString reason;
    const bool keysRead = search                ? LoadSearchKeys(ini, s, reason)
                          : kind == Kind::News  ? LoadNewsKeys(ini, s, reason)
                          : kind == Kind::Rates ? LoadRatesKeys(ini, s, reason)
                                                : LoadQuoteKeys(ini, s, reason);
    if (!keysRead)
        return fail(reason);
    // Checked relies on this test: a failure to split later on is put down to the [Hosts] value,
    // since Url= has passed here.
    UrlParts probe;
    if (!UrlParts::Split(s.url, probe))
        return fail(QStringLiteral("Url= ist keine http- oder https-Adresse."));
    s.userAgent = Text(ini, QStringLiteral("Source/UserAgent")).trimmed();
    s.hostOverride = Settings::Value(QStringLiteral("Hosts/") + fileName).toString().trimmed();
    // The rest that WithHost appends usually starts with a slash: "h/" and "/q" would make "h//q".
    while (s.hostOverride.endsWith(QLatin1Char('/')))
        s.hostOverride.chop(1);
    // Comes last because the reader is built from s, whose keys must be complete by now. Copies of
    // the source share the one constant reader.
    if (s.kind == Kind::Quote && s.format == Format::Json)
        s.jsonReader = std::make_shared<const JsonFigureReader>(s);
    out = s;
    return true;
}

QString QuoteSource::SettingText(const QString& key) const {
    return QStringLiteral("\u201E%1=\u201C in sources/%2.ini").arg(key, fileName);
}

// Names the setting an error should point to. The host is tested first, then the separator; if
// neither holds a breaking character, Url= is named. The result is a text for messages and changes
// nothing in the address.
QString QuoteSource::AddressSetting() const {
    // Symbols go in percent-encoded: a line break can only come from these.
    if (RequestText::Breaker(hostOverride) >= 0)
        return QStringLiteral("\u201E%1=\u201C in [Hosts] von Settings.ini").arg(fileName);
    if (RequestText::Breaker(join) >= 0)
        return SettingText(QStringLiteral("Join"));
    return SettingText(QStringLiteral("Url"));
}

bool QuoteSource::Address(const QStringList& symbols, UrlParts& out) const {
    return Checked(AddressText(symbols), out);
}

bool QuoteSource::QueryAddress(const QString& text, UrlParts& out) const {
    return Checked(QueryAddressText(text), out);
}

// The common end of the three address methods. setting is filled on success too, so that a later
// error of the request can name it.
bool QuoteSource::Checked(const QString& address, UrlParts& out) const {
    const bool split = UrlParts::Split(address, out);
    out.setting = AddressSetting();
    if (split)
        return true;
    // Url= was checked when the file was read: the [Hosts] value spoilt it.
    out.problem = Settings::HostProblem(fileName);
    if (out.problem.isEmpty())
        out.problem = QStringLiteral("Die Adresse %1 aus Settings.ini, [Hosts] %2=%3, ist keine http- oder "
                                     "https-Adresse.")
                          .arg(address, fileName, hostOverride);
    return false;
}

QString QuoteSource::AddressText(const QStringList& symbols) const {
    return AddressTextOf(url, symbols);
}

// Needs a source with a [History] section: without one the pattern is empty and cannot be split.
// PastClosesSource makes sure of that for FetchPastCloses.
bool QuoteSource::HistoryAddress(const QString& symbol, UrlParts& out) const {
    return Checked(HistoryAddressText(symbol), out);
}

QString QuoteSource::HistoryAddressText(const QString& symbol) const {
    return AddressTextOf(historyUrl, {symbol});
}

// With the separator "," the symbols A and B turn "s={symbols}" into "s=A,B" and "s={symbol}" into
// "s=A". The symbols are encoded one by one before joining, and the separator goes in as written.
// For an empty list value(0) gives an empty text, where an index would be out of range.
QString QuoteSource::AddressTextOf(const QString& pattern, const QStringList& symbols) const {
    QStringList encoded;
    for (const QString& s : symbols)
        encoded.append(EncodeQuerySymbol(s));
    QString address = pattern;
    address.replace(QLatin1String("{symbols}"), encoded.join(join));
    address.replace(QLatin1String("{symbol}"), encoded.value(0));
    return WithHost(address);
}

// Free text has an encoder of its own, EncodeQueryText, apart from the one for symbols.
QString QuoteSource::QueryAddressText(const QString& text) const {
    QString address = url;
    address.replace(QLatin1String("{query}"), EncodeQueryText(text));
    return WithHost(address);
}

QString QuoteSource::WithHost(QString address) const {
    const QString& host = hostOverride;
    QString front, rest;
    if (!host.isEmpty() && SplitAuthority(address, front, rest))
        address = (host.contains(QLatin1String("://")) ? host : QStringLiteral("http://") + host) + rest;
    return address;
}
