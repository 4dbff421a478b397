#include "net/UrlParts.h"

bool UrlParts::Split(const QString& url, UrlParts& parts) {
    // Filled on the side and copied to parts only at the end, so a failure halfway changes
    // nothing.
    UrlParts out;
    qsizetype start = 0;
    if (url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)) {
        start = 7;
    } else if (url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        start = 8;
        out.secure = true;
        out.port = 443;
    } else {
        return false;
    }
    qsizetype end = start;
    while (end < url.size() && url[end] != QLatin1Char('/') && url[end] != QLatin1Char('?') &&
           url[end] != QLatin1Char('#'))
        ++end;
    QString authority = url.mid(start, end - start);
    // The last "@" counts, so a user name or password may contain one.
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    if (at >= 0)
        authority.remove(0, at + 1);

    QString host = authority;
    QString portText;
    if (authority.startsWith(QLatin1Char('['))) {
        const qsizetype close = authority.indexOf(QLatin1Char(']'));
        if (close < 0)
            return false;
        host = authority.mid(1, close - 1);
        const QString rest = authority.mid(close + 1);
        if (rest.startsWith(QLatin1Char(':')))
            portText = rest.mid(1);
        else if (!rest.isEmpty())
            return false;
    } else {
        // An IPv6 address without brackets fails here: "a::1" leaves ":1" as the port text, which
        // is no number.
        const qsizetype colon = authority.indexOf(QLatin1Char(':'));
        if (colon >= 0) {
            host = authority.left(colon);
            portText = authority.mid(colon + 1);
        }
    }
    if (host.isEmpty())
        return false;
    // "host:" with nothing behind the colon keeps the scheme's port.
    if (!portText.isEmpty()) {
        bool ok = false;
        const int port = portText.toInt(&ok, 10);
        // toInt accepts a leading "+", so that is refused separately.
        if (!ok || port < 1 || port > 65535 || portText.startsWith(QLatin1Char('+')))
            return false;
        out.port = port;
    }
    out.server = host;

    QString object = url.mid(end);
    const qsizetype hash = object.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        object.truncate(hash);
    if (!object.startsWith(QLatin1Char('/')))
        object.prepend(QLatin1Char('/'));
    out.object = object;
    parts = out;
    return true;
}

QString UrlParts::CurlAddress() const {
    const QString host =
        server.contains(QLatin1Char(':')) ? QLatin1Char('[') + server + QLatin1Char(']') : server;
    return (secure ? QStringLiteral("https://") : QStringLiteral("http://")) + host + QLatin1Char(':') +
           QString::number(port) + object;
}
