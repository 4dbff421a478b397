#include "storage/Settings.h"

#include "model/ProgramDirectory.h"

#include <QMutex>
#include <QSettings>

#include <algorithm>

namespace {
// QSettings keeps a cache of open files shared by all threads, guarded inside
// Qt. Update runs read their settings on worker threads: one lock of ours
// around every read keeps them from meeting in that cache (and lets the
// thread sanitizer see the order, which it cannot see inside Qt).
QMutex settingsMutex;

bool IsInformerKey(const QString& key) {
    return key == QLatin1String("Search") || key == QLatin1String("Comdirect");
}

HostPort Parse(const QString& text, int defaultPort) {
    HostPort hp;
    hp.port = defaultPort;
    const QString t = text.trimmed();
    const qsizetype colon = t.lastIndexOf(QLatin1Char(':'));
    if (colon > 0 && !t.contains(QLatin1Char(']'), Qt::CaseSensitive)) {
        bool ok = false;
        const int port = t.mid(colon + 1).toInt(&ok);
        if (ok && port > 0 && port < 65536) {
            hp.host = t.left(colon);
            hp.port = port;
            hp.portGiven = true;
            return hp;
        }
    }
    hp.host = t;
    return hp;
}
} // namespace

QVariant Settings::Value(const QString& sectionAndKey, const QVariant& defaultValue) {
    QMutexLocker lock(&settingsMutex);
    QSettings ini(ProgramDirectory() + QStringLiteral("Settings.ini"), QSettings::IniFormat);
    QVariant value = ini.value(sectionAndKey, defaultValue);
    // A text of its own, not one that shares its buffer with the cache. The copy
    // stays although the stress tests pass under ThreadSanitizer without it:
    // the cache lets go of its texts inside Qt (when it reads a changed file
    // anew), where the sanitizer sees no reference count, so a shared buffer
    // could be freed there after a run's last use in an order the sanitizer
    // does not know. Loading a source file showed just that (QuoteSource::Load).
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        value = QVariant(QString(text.constData(), text.size()));
    }
    return value;
}

HostPort Settings::Host(const QString& key) {
    const int fallbackPort = IsInformerKey(key) ? InformerPort : DefaultPort;
    const QString text = Value(QStringLiteral("Hosts/") + key).toString();
    if (text.trimmed().isEmpty()) {
        HostPort hp;
        hp.host = QString::fromLatin1(DefaultHost);
        hp.port = fallbackPort;
        hp.portGiven = true;
        return hp;
    }
    return Parse(text, IsInformerKey(key) ? InformerPort : 80);
}

QString Settings::HostProblem(const QString& key) {
    const QString value = Value(QStringLiteral("Hosts/") + key).toString().trimmed();
    const QString where = QStringLiteral("Settings.ini, [Hosts] %1=%2").arg(key, value);
    // A quote source's key may name a scheme in front, and a path behind.
    QString text = value;
    const qsizetype schemeEnd = text.indexOf(QLatin1String("://"));
    if (schemeEnd >= 0) {
        const QString scheme = text.left(schemeEnd).toLower();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
            return QStringLiteral("In %1 steht das Schema \u201E%2\u201C: erlaubt sind http und https.")
                .arg(where, text.left(schemeEnd));
        text = text.mid(schemeEnd + 3);
    }
    text = text.section(QLatin1Char('/'), 0, 0);
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (text.isEmpty() || text.contains(QLatin1Char('[')))
        return {};
    if (colon == 0)
        return QStringLiteral("In %1 fehlt vor dem Doppelpunkt der Server.").arg(where);
    if (colon > 0 && text.indexOf(QLatin1Char(':')) == colon) {
        const QString port = text.mid(colon + 1);
        bool ok = false;
        const int number = port.toInt(&ok);
        if (!ok || number < 1 || number > 65535)
            return QStringLiteral("Der Port \u201E%1\u201C in %2, ist ungültig: erlaubt sind 1 bis 65535.")
                .arg(port, where);
    }
    return {};
}

QString Settings::Authority(const QString& key, int defaultPort) {
    HostPort hp = Host(key);
    const int port = hp.portGiven ? hp.port : defaultPort;
    return port == 80 ? hp.host : hp.host + QLatin1Char(':') + QString::number(port);
}

NetLimits Settings::Net() {
    QMutexLocker lock(&settingsMutex);
    QSettings ini(ProgramDirectory() + QStringLiteral("Settings.ini"), QSettings::IniFormat);
    NetLimits limits;
    const auto read = [&ini](const char* key, qint64 fallback) {
        bool ok = false;
        const qint64 v = ini.value(QStringLiteral("Net/") + QLatin1String(key)).toLongLong(&ok);
        return ok && v > 0 ? v : fallback;
    };
    limits.connectTimeoutSeconds =
        int(std::min<qint64>(read("ConnectTimeoutSeconds", limits.connectTimeoutSeconds), 3600));
    // Seconds with decimals ("0.25"), read with a point whatever the locale.
    bool stallOk = false;
    const double stall = ini.value(QStringLiteral("Net/StallTimeoutSeconds")).toString().toDouble(&stallOk);
    if (stallOk && stall > 0)
        limits.stallTimeoutMs = int(std::clamp(stall * 1000.0, 1.0, 3600.0 * 1000.0));
    limits.requestTimeoutSeconds =
        int(std::min<qint64>(read("RequestTimeoutSeconds", limits.requestTimeoutSeconds), 86400));
    limits.maxPageBytes = read("MaxPageBytes", limits.maxPageBytes);
    return limits;
}
