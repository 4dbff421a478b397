#include "text/Cp1252.h"

#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {
// 0x80..0x9F
constexpr char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

int ByteOfUnit(char16_t u) {
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return u;
    // The units 0x80 to 0x9F get here too: U+0081 is found at index 1 and gives byte 0x81, while
    // U+0080 is not in the table and gives -1.
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == u)
            return 0x80 + i;
    return -1;
}

// Sixteen units below 0x80, the usual case, checked and copied as one block;
// false (and nothing written) when any other is among them.
bool EncodeAsciiBlock(const char16_t* in, char* d) {
    // The OR of all sixteen reaches 0x80 exactly when at least one unit does, so one comparison
    // after the loop replaces sixteen.
    char16_t any = 0;
    for (int k = 0; k < 16; ++k)
        any |= in[k];
    if (any >= 0x80)
        return false;
    for (int k = 0; k < 16; ++k)
        d[k] = char(in[k]);
    return true;
}

// Where the run of ASCII bytes from `from` on ends (n when it reaches the
// end): sixteen or eight bytes at a time, then byte by byte.
qsizetype AsciiRunEnd(const char* in, qsizetype from, qsizetype n) {
    qsizetype i = from;
#ifdef __SSE2__
    for (; n - i >= 16; i += 16) {
        const int high = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)));
        if (high)
            return i + __builtin_ctz(unsigned(high));
    }
#endif
    for (; n - i >= 8; i += 8) {
        quint64 word;
        std::memcpy(&word, in + i, sizeof word);
        if (word & 0x8080808080808080ull)
            break;
    }
    while (i < n && static_cast<unsigned char>(in[i]) < 0x80)
        ++i;
    return i;
}

// The number of bytes at or above 0x80 from `from` on: their top bits
// gathered sixteen at a time (a byte loop adds them up several times slower).
qsizetype HighBytes(const char* in, qsizetype from, qsizetype n) {
    qsizetype high = 0;
    qsizetype i = from;
#ifdef __SSE2__
    for (; n - i >= 16; i += 16)
        high += __builtin_popcount(
            unsigned(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)))));
#endif
    for (; i < n; ++i)
        high += static_cast<unsigned char>(in[i]) >> 7;
    return high;
}

bool EncodeUnitsExactly(const char16_t* in, char* d, qsizetype n) {
    for (qsizetype i = 0; i < n; ++i) {
        const int b = ByteOfUnit(in[i]);
        if (b < 0)
            return false;
        d[i] = char(b);
    }
    return true;
}
} // namespace

namespace Cp1252 {

QString Decode(const char* bytes, qsizetype size) {
    QString out(size, Qt::Uninitialized);
    QChar* d = out.data();
    for (qsizetype i = 0; i < size; ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        d[i] = QChar(b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : char16_t(b));
    }
    return out;
}

void AppendDecoded(QString& out, const char* bytes, qsizetype size) {
    if (size <= 0)
        return;
    const qsizetype at = out.size();
    out.resize(at + size);
    QChar* d = out.data() + at;
    for (qsizetype i = 0; i < size; ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        d[i] = QChar(b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : char16_t(b));
    }
}

bool EncodeExactly(QStringView text, QByteArray& out) {
    const qsizetype n = text.size();
    out.resize(n);
    char* d = out.data();
    const char16_t* in = text.utf16();
    qsizetype i = 0;
    // A block holding an umlaut is done again unit by unit, the other blocks are not. For 20
    // characters one block of 16 runs here and the last 4 go through the return below.
    for (; n - i >= 16; i += 16)
        if (!EncodeAsciiBlock(in + i, d + i) && !EncodeUnitsExactly(in + i, d + i, 16))
            return false;
    return EncodeUnitsExactly(in + i, d + i, n - i);
}

QByteArray Encode(QStringView text) {
    QByteArray out(text.size(), Qt::Uninitialized);
    char* d = out.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int b = ByteOfUnit(text[i].unicode());
        d[i] = b < 0 ? '?' : char(b);
    }
    return out;
}

bool CanEncode(QChar c) {
    return ByteOfUnit(c.unicode()) >= 0;
}

int ByteOf(QChar c) {
    return ByteOfUnit(c.unicode());
}

QByteArray ToUtf8(const QByteArray& bytes) {
    const char* in = bytes.constData();
    const qsizetype n = bytes.size();
    qsizetype i = AsciiRunEnd(in, 0, n);
    if (i == n)
        return bytes;
    const qsizetype high = HighBytes(in, i, n);
    QByteArray out(n + 2 * high, Qt::Uninitialized); // at most three bytes for a high one
    char* d = out.data();
    std::memcpy(d, in, size_t(i));
    d += i;
    while (i < n) {
        // The high bytes here, then the run of ASCII after them copied at once:
        // a file's high bytes are few and far between.
        for (; i < n && static_cast<unsigned char>(in[i]) >= 0x80; ++i) {
            const unsigned char b = static_cast<unsigned char>(in[i]);
            const char16_t u = b < 0xA0 ? kHigh[b - 0x80] : char16_t(b);
            if (u < 0x800) {
                *d++ = char(0xC0 | (u >> 6));
                *d++ = char(0x80 | (u & 0x3F));
            } else {
                *d++ = char(0xE0 | (u >> 12));
                *d++ = char(0x80 | ((u >> 6) & 0x3F));
                *d++ = char(0x80 | (u & 0x3F));
            }
        }
        const qsizetype end = AsciiRunEnd(in, i, n);
        std::memcpy(d, in + i, size_t(end - i));
        d += end - i;
        i = end;
    }
    out.truncate(d - out.constData());
    return out;
}

} // namespace Cp1252
