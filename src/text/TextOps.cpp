#include "text/TextOps.h"

#include <algorithm>
#include <limits>

namespace {

// The text being edited: the part already passed (`done`, a copy that
// deletions shorten) followed by the untouched input from `next` on.
// Positions are those of the whole text as it stands.
// QStringView::mid for both view types: the part from pos of at most n units.
template <class View> View Mid(View v, qsizetype pos, qsizetype n = -1) {
    if (pos >= v.size())
        return v.sliced(v.size());
    if (n < 0 || n > v.size() - pos)
        n = v.size() - pos;
    return v.sliced(pos, n);
}
QString Own(QStringView v) {
    return v.toString();
}
QByteArray Own(QByteArrayView v) {
    return v.toByteArray();
}

// Text is QString or QByteArray, View its view type.
template <class Text, class View> class SplicedText {
public:
    explicit SplicedText(View input) : input(input) { done.reserve(input.size()); }

    // First occurrence of what at or behind from, -1 when none.
    qsizetype Find(View what, qsizetype from) const {
        const qsizetype w = done.size();
        if (from < w) {
            const qsizetype inside = View(done).indexOf(what, from);
            if (inside >= 0)
                return inside;
            // An occurrence that begins in `done` and ends in the input.
            const qsizetype start = std::max(from, w - what.size() + 1);
            if (start < w) {
                Text seam = Own(View(done).sliced(start));
                seam.append(Mid(input, next, what.size() - 1));
                const qsizetype t = seam.indexOf(what);
                if (t >= 0 && start + t < w)
                    return start + t;
            }
            from = w;
        }
        const qsizetype p = input.indexOf(what, next + (from - w));
        return p < 0 ? -1 : w + (p - next);
    }

    // Deletes [from, to).
    void Delete(qsizetype from, qsizetype to) {
        const qsizetype w = done.size();
        if (to <= w) {
            done.remove(from, to - from);
            return;
        }
        if (from < w)
            done.truncate(from);
        else
            done.append(Mid(input, next, from - w));
        next += to - w;
    }

    Text Result() && {
        done.append(input.sliced(next));
        return std::move(done);
    }

private:
    View input;
    qsizetype next = 0;
    Text done;
};

template <class Text, class View> std::optional<Text> RemoveBetweenIn(View text, View open, View close) {
    if (open.isEmpty() || close.isEmpty())
        return std::nullopt;
    SplicedText<Text, View> spliced(text);
    bool changed = false;
    qsizetype from = 0;
    for (;;) {
        const qsizetype p = spliced.Find(open, from);
        if (p < 0)
            break;
        const qsizetype q = spliced.Find(close, p);
        if (q < 0)
            break; // no end follows: the rest of the text stays as it is
        spliced.Delete(p, q + close.size());
        changed = true;
        // The text before p is unchanged and held no occurrence, so the next
        // one cannot begin before p - open.size() + 1.
        from = std::max<qsizetype>(0, p - open.size() + 1);
    }
    if (!changed)
        return std::nullopt;
    return std::move(spliced).Result();
}

} // namespace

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

std::optional<QString> RemoveBetween(QStringView text, QStringView open, QStringView close) {
    return RemoveBetweenIn<QString, QStringView>(text, open, close);
}

std::optional<QByteArray> RemoveBetween(QByteArrayView text, QByteArrayView open, QByteArrayView close) {
    return RemoveBetweenIn<QByteArray, QByteArrayView>(text, open, close);
}

} // namespace TextOps
