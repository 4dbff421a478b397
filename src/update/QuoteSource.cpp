/*
 * Turns an INI file into a checked QuoteSource and builds request addresses from it. Load reads
 * each key through Text or Count, refuses values outside the permitted ones and hands over the
 * result only when everything has passed. Address and AddressText later work on that result alone:
 * they put the encoded symbols into the url and exchange the authority when a host override was
 * loaded. Because Load has already split the url once, Address can put a failure down to the
 * override.
 */
#include "update/QuoteSource.h"

#include "model/ProgramDirectory.h"
#include "net/QueryEncoding.h"
#include "storage/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>

namespace {

// QSettings keeps the files it read in a cache shared by all threads, and
// releases their texts inside Qt. Quote runs load sources on worker threads at
// once: one lock around every load, and texts of their own in the result, so
// that nothing of the cache is shared beyond it.
QMutex loadMutex;

// Building from pointer and length copies the characters; an ordinary QString copy would only
// share the buffer with the settings cache.
QString Own(const QString& text) {
    return QString(text.constData(), text.size());
}

// A value as written: QSettings gives a list for a value with commas in it.
QString Text(const QSettings& ini, const QString& key, const QString& fallback = {}) {
    const QVariant v = ini.value(key);
    if (!v.isValid())
        return fallback;
    // The commas were taken as separators by QSettings, so joining puts them back: the list "a",
    // "b" becomes "a,b" again. The join creates a new text, but a plain string needs Own.
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(QLatin1Char(','));
    return Own(v.toString());
}

// A missing or empty key takes the fallback, which is not checked against the limit. On failure
// out keeps its value and error names the key without its group: "Source/Batch" is reported as
// "Batch".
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

// The slot numbers index the slots of a SourceRecord when a JSON answer is read. An entry with -1
// must be picked out by its name before that indexing, so a new one needs its own branch in
// RecordAt.
const QList<QuoteSource::Figure>& QuoteSource::Figures() {
    static const QList<Figure> figures = {
        {"key", -1}, {"name", 0},       {"price", 3},         {"change", 4}, {"time", 2},        {"high", 8},
        {"low", 7},  {"openPrice", 11}, {"previousClose", 5}, {"wkn", 12},   {"timeOffset", -1},
    };
    return figures;
}

// The closing brace keeps the two placeholders apart: "{symbol}" does not match inside
// "{symbols}".
bool QuoteSource::OneSymbolPerRequest() const {
    return !url.contains(QLatin1String("{symbols}"));
}

QStringList QuoteSource::PathsOf(const QString& figure) const {
    for (const auto& [f, paths] : fields)
        if (f == figure)
            return paths;
    return {};
}

QString QuoteSource::Directory() {
    return ProgramDirectory() + QStringLiteral("sources/");
}

QString QuoteSource::FilePath(const QString& fileName) {
    return Directory() + fileName + QStringLiteral(".ini");
}

QStringList QuoteSource::Available() {
    QStringList names;
    const QStringList files =
        QDir(Directory()).entryList({QStringLiteral("*.ini")}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QString& f : files)
        names.append(f.chopped(4));
    return names;
}

// The file is read into a local source and copied to out in the last step, so a failed load leaves
// the caller's source as it was.
bool QuoteSource::Load(const QString& fileName, QuoteSource& out, QString& error) {
    const QString path = FilePath(fileName);
    const auto fail = [&](const QString& reason) {
        error =
            QStringLiteral("Die Kursquelle \u201E%1\u201C ist nicht zu gebrauchen: %2").arg(fileName, reason);
        return false;
    };
    if (fileName.contains(QLatin1Char('/'))) {
        // Only the files in sources/ are sources, never a path beside or above them.
        error =
            QStringLiteral("Der Name einer Kursquelle ist ein Dateiname ohne \u201E/\u201C: \u201E%1\u201C.")
                .arg(fileName);
        return false;
    }
    // QSettings reports no error for a file that does not exist and simply has no values, so its
    // absence has to be found here.
    if (fileName.isEmpty() || !QFileInfo(path).isFile()) {
        error = QStringLiteral("Die Kursquelle \u201E%1\u201C fehlt: Es gibt keine Datei %2.")
                    .arg(fileName, path);
        return false;
    }
    // Declared before ini and therefore destroyed after it: the lock still holds while the
    // QSettings object releases its texts.
    QMutexLocker lock(&loadMutex);
    QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        return fail(QStringLiteral("Die Datei %1 lässt sich nicht lesen.").arg(path));

    QuoteSource s;
    s.fileName = fileName;
    s.name = Text(ini, QStringLiteral("Source/Name"), fileName).trimmed();
    s.url = Text(ini, QStringLiteral("Source/Url")).trimmed();
    if (!s.url.contains(QLatin1String("{symbol}")) && !s.url.contains(QLatin1String("{symbols}")))
        return fail(QStringLiteral("Url= enthält weder {symbol} noch {symbols}."));
    // Only the outcome of the split counts; the parts are dropped.
    UrlParts probe;
    if (!UrlParts::Split(s.url, probe))
        return fail(QStringLiteral("Url= ist keine http- oder https-Adresse."));
    // Not trimmed, unlike its neighbours, since a blank can be a meaningful separator.
    s.join = Text(ini, QStringLiteral("Source/Join"), s.join);
    // Count leaves its bare reason in error. Passing error on to fail works because the new
    // message is fully built from it before the assignment replaces it.
    if (!Count(ini, QStringLiteral("Source/Batch"), 30, 1000, s.batch, error) ||
        !Count(ini, QStringLiteral("Source/Parallel"), 4, MostParallel, s.parallel, error))
        return fail(error);
    // AddressText puts only the first symbol in place of {symbol}, so a larger batch would lose
    // the others.
    if (s.OneSymbolPerRequest())
        s.batch = 1;

    // The default stands in for a missing key only. "Symbol=" with nothing behind it gives an
    // empty text and is refused, as are the other keywords checked this way below.
    const QString symbol = Text(ini, QStringLiteral("Source/Symbol"), QStringLiteral("service")).trimmed();
    if (symbol != QLatin1String("service") && symbol != QLatin1String("list"))
        return fail(QStringLiteral("Symbol=%1: erlaubt sind service und list.").arg(symbol));
    s.serviceSymbol = symbol == QLatin1String("service");
    s.userAgent = Text(ini, QStringLiteral("Source/UserAgent")).trimmed();

    const QString format = Text(ini, QStringLiteral("Source/Format"), QStringLiteral("script")).trimmed();
    if (format == QLatin1String("script")) {
        s.format = Format::Script;
        s.script = Text(ini, QStringLiteral("Source/Script")).trimmed();
        if (s.script.isEmpty())
            return fail(
                QStringLiteral("Format=script braucht Script= mit dem Namen der Seitenbeschreibung."));
    } else if (format == QLatin1String("json")) {
        s.format = Format::Json;
        // Until endGroup the keys are looked up inside [Fields]; without that call "Convert/Time"
        // below would be sought there too.
        ini.beginGroup(QStringLiteral("Fields"));
        s.recordsPath = Text(ini, QStringLiteral("records")).trimmed();
        for (const Figure& f : Figures()) {
            const QString text = Text(ini, QLatin1String(f.name)).trimmed();
            if (text.isEmpty())
                continue;
            QStringList paths;
            // Alternatives are kept in the order written, the first being tried first: "a.b | c"
            // gives "a.b" and "c". A value of nothing but "|" gives no path, and for price that
            // fails the check below.
            for (const QString& p : text.split(QLatin1Char('|'), Qt::SkipEmptyParts))
                paths.append(p.trimmed());
            s.fields.append({QLatin1String(f.name), paths});
        }
        ini.endGroup();
        if (s.PathsOf(QStringLiteral("price")).isEmpty())
            return fail(QStringLiteral("Format=json braucht in [Fields] einen Pfad für price."));
    } else {
        return fail(QStringLiteral("Format=%1: erlaubt sind script und json.").arg(format));
    }

    const QString time = Text(ini, QStringLiteral("Convert/Time"), QStringLiteral("text")).trimmed();
    if (time != QLatin1String("text") && time != QLatin1String("epoch"))
        return fail(QStringLiteral("[Convert] Time=%1: erlaubt sind text und epoch.").arg(time));
    s.epochTime = time == QLatin1String("epoch");
    const QString change = Text(ini, QStringLiteral("Convert/Change"), QStringLiteral("given")).trimmed();
    if (change != QLatin1String("given") && change != QLatin1String("compute"))
        return fail(QStringLiteral("[Convert] Change=%1: erlaubt sind given und compute.").arg(change));
    s.computeChange = change == QLatin1String("compute");
    const QString decimal = Text(ini, QStringLiteral("Convert/Decimal"), QStringLiteral(".")).trimmed();
    if (decimal != QLatin1String(".") && decimal != QLatin1String(","))
        return fail(QStringLiteral("[Convert] Decimal=%1: erlaubt sind . und ,").arg(decimal));
    s.decimal = decimal[0];
    // Here the commas do separate, so the list is taken as QSettings gives it; a single value
    // becomes a list of one. Empty texts are dropped.
    for (const QString& m : ini.value(QStringLiteral("Convert/Missing")).toStringList())
        if (!m.trimmed().isEmpty())
            s.missing.append(Own(m.trimmed()));
    // Trailing slashes go because the rest of the address brings its own: "host/" before "/q"
    // would give "host//q".
    s.hostOverride = Settings::Value(QStringLiteral("Hosts/") + fileName).toString().trimmed();
    while (s.hostOverride.endsWith(QLatin1Char('/')))
        s.hostOverride.chop(1);
    out = s;
    return true;
}

bool QuoteSource::Address(const QStringList& symbols, UrlParts& out) const {
    const QString address = AddressText(symbols);
    if (UrlParts::Split(address, out))
        return true;
    // Url= was checked when the file was read: the [Hosts] value spoilt it.
    out.problem = Settings::HostProblem(fileName);
    // HostProblem may return nothing, and the message then quotes the whole address together with
    // the setting.
    if (out.problem.isEmpty())
        out.problem = QStringLiteral("Die Adresse %1 aus Settings.ini, [Hosts] %2=%3, ist keine http- oder "
                                     "https-Adresse.")
                          .arg(address, fileName, hostOverride);
    return false;
}

QString QuoteSource::AddressText(const QStringList& symbols) const {
    QStringList encoded;
    for (const QString& s : symbols)
        encoded.append(EncodeQuerySymbol(s));
    QString address = url;
    address.replace(QLatin1String("{symbols}"), encoded.join(join));
    // With no symbols at all, value(0) yields an empty text where at(0) would be out of range.
    address.replace(QLatin1String("{symbol}"), encoded.value(0));

    const QString& host = hostOverride;
    QString front, rest;
    if (!host.isEmpty() && SplitAuthority(address, front, rest))
        address = (host.contains(QLatin1String("://")) ? host : QStringLiteral("http://") + host) + rest;
    return address;
}
