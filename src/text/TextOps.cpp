#include "text/TextOps.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool SameBytes(const char* a, const char* b, qsizetype n) {
    if (n > 16)
        return std::memcmp(a, b, size_t(n)) == 0;
    for (qsizetype i = 0; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

qsizetype MemMem(const char* data, const char* p, const char* end, QByteArrayView what) {
    const void* hit = memmem(p, size_t(end - p), what.data(), size_t(what.size()));
    return hit ? static_cast<const char*>(hit) - data : -1;
}

// The first occurrence of what in data[from, size), -1 when none. A page
// has a "<" every few bytes, so searching for the first byte and comparing
// from there stops too often; this compares the first and the last byte of
// what at sixteen places at once and checks the rest only where both agree.
// Should checking cost more than the scan (a text made against the search),
// glibc's memmem, which is linear in the worst case, takes the rest.
qsizetype FindIn(const char* data, qsizetype size, qsizetype from, QByteArrayView what) {
    const qsizetype m = what.size();
    if (from >= size || m > size - from)
        return -1;
    const char* const end = data + size;
    const char* p = data + from;
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(what.front());
    const __m128i last = _mm_set1_epi8(what.back());
    qsizetype checked = 0;
    while (end - p >= m + 15) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + m - 1));
        unsigned mask =
            unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
        for (; mask != 0; mask &= mask - 1) {
            const char* candidate = p + __builtin_ctz(mask);
            if (m <= 2 || SameBytes(candidate + 1, what.data() + 1, m - 2))
                return candidate - data;
            checked += m;
        }
        p += 16;
        if (checked > 4 * (p - data - from) + 4096)
            return MemMem(data, p, end, what);
    }
#else
    if (end - p >= 64)
        return MemMem(data, p, end, what);
#endif
    // Fewer than sixteen places (or 64 bytes) are left.
    for (const char* stop = end - m; p <= stop; ++p)
        if (*p == what.front() && SameBytes(p + 1, what.data() + 1, m - 1))
            return p - data;
    return -1;
}
qsizetype FindIn(const char16_t* data, qsizetype size, qsizetype from, QStringView what) {
    if (from >= size || what.size() > size - from)
        return -1;
    return QStringView(data, size).indexOf(what, from);
}

const char16_t* Units(QStringView text) {
    return text.utf16();
}
const char* Units(QByteArrayView text) {
    return text.data();
}

// Deleting spans of a text in one pass. The text as it stands is the part
// already passed, out[0, w), followed by the part not yet read, in[r, n).
// Positions are those of that text. out may be in itself (editing in place):
// it is written only in front of what is still to be read (w <= r), so every
// character is read before its place is written.
template <class Char, class View> class Removal {
public:
    Removal(const Char* in, qsizetype n, Char* out) : in(in), n(n), out(out) {}

    // The first occurrence of what at or behind from, -1 when none.
    qsizetype Find(View what, qsizetype from) {
        if (from < w) {
            // Occurrences that begin in the passed part. The searches behind a
            // deletion begin less than the length of the opening text in front of
            // it, so this part is short: a few places are tried one by one, more
            // are searched together with the beginning of the unread part in a
            // small copy.
            const qsizetype t = w - from <= 16 ? FindAtSeam(what, from) : FindInCopyOfSeam(what, from);
            if (t >= 0)
                return t;
            from = w;
        }
        const qsizetype p = FindIn(in, n, r + (from - w), what);
        return p < 0 ? -1 : w + (p - r);
    }

    // Deletes [from, to) of the text.
    void Delete(qsizetype from, qsizetype to) {
        if (to <= w) {
            std::memmove(out + from, out + to, size_t(w - to) * sizeof(Char));
            w -= to - from;
            return;
        }
        if (from < w) {
            r += to - w;
            w = from;
            return;
        }
        const qsizetype kept = from - w;
        Move(kept);
        r += to - from;
    }

    // Joins the passed part and the rest; returns where the text now begins
    // in out and its length. In place, the shorter of the two moves: after a
    // lone deletion near the start (a page's one comment) only the part in
    // front of it does, not the whole page behind it.
    std::pair<qsizetype, qsizetype> Finish() {
        const qsizetype length = Length();
        if (out == in && w < n - r) {
            const qsizetype begin = r - w;
            std::memmove(out + begin, out, size_t(w) * sizeof(Char));
            return {begin, length};
        }
        Move(n - r);
        return {0, length};
    }

private:
    qsizetype Length() const { return w + (n - r); }
    Char At(qsizetype x) const { return x < w ? out[x] : in[r + (x - w)]; }

    // An occurrence that begins in out[from, w).
    qsizetype FindAtSeam(View what, qsizetype from) const {
        const Char* units = Units(what);
        const qsizetype m = what.size();
        for (qsizetype s = from; s < w && s + m <= Length(); ++s) {
            qsizetype k = 0;
            while (k < m && At(s + k) == units[k])
                ++k;
            if (k == m)
                return s;
        }
        return -1;
    }
    qsizetype FindInCopyOfSeam(View what, qsizetype from) {
        seam.assign(out + from, out + w);
        seam.append(in + r, in + r + std::min<qsizetype>(what.size() - 1, n - r));
        const qsizetype t = FindIn(seam.data(), qsizetype(seam.size()), 0, what);
        return t >= 0 && from + t < w ? from + t : -1;
    }

    // Takes count unread characters into the passed part.
    void Move(qsizetype count) {
        if (out + w != in + r)
            std::memmove(out + w, in + r, size_t(count) * sizeof(Char));
        w += count;
        r += count;
    }

    const Char* in;
    qsizetype n;
    Char* out;
    qsizetype w = 0, r = 0;
    std::basic_string<Char> seam;
};

// The first deletion: where open occurs and where the close behind it does.
struct Span {
    qsizetype open = -1, close = -1;
};
template <class Char, class View>
std::optional<Span> FirstDeletion(const Char* in, qsizetype n, View open, View close) {
    if (open.isEmpty() || close.isEmpty())
        return std::nullopt;
    Span first;
    first.open = FindIn(in, n, 0, open);
    if (first.open < 0)
        return std::nullopt;
    first.close = FindIn(in, n, first.open, close);
    if (first.close < 0)
        return std::nullopt; // no end follows: the text stays as it is
    return first;
}

// Deletes, from the first deletion on, into out (at least n characters, or in
// itself); returns where the result begins in out and its length.
template <class Char, class View>
std::pair<qsizetype, qsizetype> RemoveFrom(const Char* in, qsizetype n, Char* out, View open, View close,
                                           Span first) {
    Removal<Char, View> removal(in, n, out);
    for (Span at = first;;) {
        removal.Delete(at.open, at.close + close.size());
        // The text before at.open is unchanged and held no occurrence, so the
        // next one cannot begin before at.open - open.size() + 1.
        at.open = removal.Find(open, std::max<qsizetype>(0, at.open - open.size() + 1));
        if (at.open < 0)
            break;
        at.close = removal.Find(close, at.open);
        if (at.close < 0)
            break; // no end follows: the rest of the text stays as it is
    }
    return removal.Finish();
}

char16_t* Units(QString& text) {
    return reinterpret_cast<char16_t*>(text.data());
}
char* Units(QByteArray& text) {
    return text.data();
}

// The result in a text of its own, reserved once at the size of the input.
template <class Text, class View> Text RemovedCopy(View text, View open, View close, Span first) {
    Text out(text.size(), Qt::Uninitialized);
    out.truncate(RemoveFrom(Units(text), text.size(), Units(out), open, close, first).second);
    return out;
}

template <class Text, class View> std::optional<Text> RemoveBetweenIn(View text, View open, View close) {
    const std::optional<Span> first = FirstDeletion(Units(text), text.size(), open, close);
    if (!first)
        return std::nullopt;
    return RemovedCopy<Text, View>(text, open, close, *first);
}

template <class Text, class View>
bool RemoveBetweenInPlaceIn(Text& text, qsizetype& start, View open, View close) {
    const View page = View(text).sliced(start);
    const std::optional<Span> first = FirstDeletion(Units(page), page.size(), open, close);
    if (!first)
        return false;
    if (!text.isDetached()) {
        // Another holds the text too: the result goes into a copy of its own.
        text = RemovedCopy<Text, View>(page, open, close, *first);
        start = 0;
        return true;
    }
    auto* units = Units(text) + start;
    const auto [begin, length] = RemoveFrom(units, page.size(), units, open, close, *first);
    start += begin;
    text.truncate(start + length);
    return true;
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

bool IsUpper(QStringView text) {
    // ASCII, the usual case (a symbol), looked at whole without a branch a
    // character: the loop is vectorised.
    const char16_t* in = text.utf16();
    char16_t beyondAscii = 0;
    bool lower = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        beyondAscii |= in[i] & 0xFF80;
        lower |= char16_t(in[i] - u'a') < 26;
    }
    if (!beyondAscii)
        return !lower;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x80 ? c.toUpper() != c : (u >= u'a' && u <= u'z'))
            return false;
    }
    return true;
}

QStringView UpperView(const QString& text, QString& storage) {
    if (IsUpper(text)) {
        storage.clear();
        return text;
    }
    storage = ToUpper(text);
    return storage;
}

QString ToUpperShared(const QString& text) {
    return IsUpper(text) ? text : ToUpper(text);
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

bool RemoveBetweenInPlace(QString& text, qsizetype& start, QStringView open, QStringView close) {
    return RemoveBetweenInPlaceIn(text, start, open, close);
}

bool RemoveBetweenInPlace(QByteArray& text, qsizetype& start, QByteArrayView open, QByteArrayView close) {
    return RemoveBetweenInPlaceIn(text, start, open, close);
}

} // namespace TextOps
