/*
 * Resolves links with QUrl and, apart from that, recognises by a character scan the links that are
 * already in their final form. IsPlainAbsolute cuts a link into host, port and rest and has each
 * part checked; IsPlainRootRelative has only the rest to check. The tests are strict on one side:
 * false means no more than that the link needs QUrl, so a doubtful form has to be refused and not
 * let through.
 */
#include "text/Links.h"

namespace {
bool IsLowerAlnum(char16_t u) {
    return (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9');
}

bool IsPlainPathCharacter(char16_t u) {
    if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9'))
        return true;
    // "%" is left out, so a link with percent escapes does not count as plain.
    switch (u) {
    case u'-':
    case u'.':
    case u'_':
    case u'~':
    case u'/':
    case u'?':
    case u'=':
    case u'&':
    case u';':
    case u':':
    case u',':
    case u'+':
    case u'#':
        return true;
    default:
        return false;
    }
}

// From the path on: plain characters, at most one "#", no "/." anywhere.
bool IsPlainRest(QStringView rest) {
    int hashes = 0;
    for (qsizetype i = 0; i < rest.size(); ++i) {
        const char16_t u = rest[i].unicode();
        if (!IsPlainPathCharacter(u))
            return false;
        if (u == u'#' && ++hashes > 1)
            return false;
        // Refuses "/../" and "/./", and with them ordinary names such as "/.well-known".
        if (u == u'/' && i + 1 < rest.size() && rest[i + 1] == u'.')
            return false;
    }
    return true;
}

// A dotted quad as QUrl writes one: four numbers up to 255 without leading zeros.
bool IsPlainQuad(QStringView host) {
    int parts = 0;
    // i may equal the size: after "1.2.3." the last turn then sees an empty part and refuses it.
    for (qsizetype i = 0; i <= host.size();) {
        qsizetype end = host.indexOf(u'.', i);
        if (end < 0)
            end = host.size();
        const QStringView part = host.sliced(i, end - i);
        if (part.isEmpty() || part.size() > 3 || (part.size() > 1 && part[0] == u'0'))
            return false;
        int value = 0;
        for (const QChar c : part) {
            if (c < u'0' || c > u'9')
                return false;
            value = value * 10 + (c.unicode() - u'0');
        }
        if (value > 255 || ++parts > 4)
            return false;
        i = end + 1;
        if (end == host.size())
            break;
    }
    return parts == 4;
}

// Lower-case labels of letters, digits and inner "-"; a host whose last label
// begins with a digit only as a plain dotted quad (QUrl reads such a host as
// an IPv4 address and writes it in that form).
bool IsPlainHost(QStringView host) {
    if (host.isEmpty())
        return false;
    qsizetype labelStart = 0;
    for (qsizetype i = 0; i <= host.size(); ++i) {
        if (i == host.size() || host[i] == u'.') {
            const QStringView label = host.sliced(labelStart, i - labelStart);
            if (label.isEmpty() || label.startsWith(u"xn--") || label.front() == u'-' || label.back() == u'-')
                return false;
            labelStart = i + 1;
            continue;
        }
        const char16_t u = host[i].unicode();
        if (!IsLowerAlnum(u) && u != u'-')
            return false;
    }
    const QChar lastLabelStart = host[host.lastIndexOf(u'.') + 1];
    return lastLabelStart.isDigit() ? IsPlainQuad(host) : true;
}
} // namespace

namespace Links {

bool IsPlainAbsolute(QStringView link) {
    qsizetype at = 0;
    if (link.startsWith(u"http://"))
        at = 7;
    else if (link.startsWith(u"https://"))
        at = 8;
    else
        return false;
    qsizetype end = at;
    while (end < link.size() && link[end] != u'/' && link[end] != u'?' && link[end] != u'#')
        ++end;
    QStringView host = link.sliced(at, end - at);
    const qsizetype colon = host.indexOf(u':');
    if (colon >= 0) {
        const QStringView port = host.sliced(colon + 1);
        // At most five digits keep value at 99999 or below, so it cannot overflow; port 0 is
        // refused along with the leading zeros.
        if (port.isEmpty() || port.size() > 5 || port[0] == u'0')
            return false;
        int value = 0;
        for (const QChar c : port) {
            if (c < u'0' || c > u'9')
                return false;
            value = value * 10 + (c.unicode() - u'0');
        }
        if (value > 65535)
            return false;
        host = host.first(colon);
    }
    return IsPlainHost(host) && IsPlainRest(link.sliced(end));
}

bool IsPlainRootRelative(QStringView link) {
    // "//host/x" would name a host of its own, so a second slash is refused.
    return link.size() >= 1 && link[0] == u'/' && (link.size() == 1 || link[1] != u'/') && IsPlainRest(link);
}

QUrl Resolve(const QUrl& base, const QString& link) {
    const QUrl given(link, QUrl::TolerantMode);
    // An empty link gives an empty QUrl, which is not valid, and so comes back empty instead of as
    // base.
    if (!given.isValid() || base.isEmpty())
        return given;
    return base.resolved(given);
}

} // namespace Links
