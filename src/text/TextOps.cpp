#include "text/TextOps.h"

#include <limits>

namespace TextOps {

QStringView TrimLeft(QStringView text) {
    qsizetype i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    return text.mid(i);
}

QStringView TrimRight(QStringView text) {
    qsizetype n = text.size();
    while (n > 0 && IsBlank(text[n - 1]))
        --n;
    return text.left(n);
}

QString Trim(QStringView text) {
    return TrimRight(TrimLeft(text)).toString();
}

QString ToUpper(QStringView text) {
    QString out(text.size(), Qt::Uninitialized);
    QChar* d = out.data();
    for (qsizetype i = 0; i < text.size(); ++i)
        d[i] = text[i].toUpper();
    return out;
}

QString ToLower(QStringView text) {
    QString out(text.size(), Qt::Uninitialized);
    QChar* d = out.data();
    for (qsizetype i = 0; i < text.size(); ++i)
        d[i] = text[i].toLower();
    return out;
}

qsizetype Find(QStringView text, QStringView what, qsizetype from) {
    if (from < 0)
        from = 0;
    if (what.isEmpty())
        return from <= text.size() ? from : -1;
    if (from >= text.size())
        return -1;
    return text.indexOf(what, from, Qt::CaseSensitive);
}

qsizetype Span(QStringView text, QStringView set) {
    if (set.isEmpty())
        return text.size();
    if (set.size() == 1) {
        const qsizetype p = text.indexOf(set[0]);
        return p < 0 ? text.size() : p;
    }
    for (qsizetype i = 0; i < text.size(); ++i)
        if (set.contains(text[i]))
            return i;
    return text.size();
}

qint32 ReadNumber(QStringView text) {
    qsizetype i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    qint64 value = 0;
    const qint64 limit =
        negative ? -qint64(std::numeric_limits<qint32>::min()) : qint64(std::numeric_limits<qint32>::max());
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            break;
        value = value * 10 + (c - u'0');
        if (value > limit)
            value = limit; // keep reading digits, as strtol does, but stay saturated
    }
    return qint32(negative ? -value : value);
}

qsizetype ReplaceAll(QString& text, QStringView pattern, QStringView replacement) {
    if (pattern.isEmpty())
        return 0;
    qsizetype p = text.indexOf(pattern);
    if (p < 0)
        return 0;
    QString out;
    out.reserve(text.size());
    qsizetype from = 0, count = 0;
    while (p >= 0) {
        out.append(QStringView(text).mid(from, p - from));
        out.append(replacement);
        from = p + pattern.size();
        ++count;
        p = text.indexOf(pattern, from);
    }
    out.append(QStringView(text).mid(from));
    text = std::move(out);
    return count;
}

} // namespace TextOps
