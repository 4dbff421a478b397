/*
 * Writes text so that control characters come out as visible escapes. There are two ways to it:
 * Escaped and OneLine build a QString through AppendEscaped, while AppendEscapedLine writes UTF-8
 * straight into a byte array, in room measured beforehand. The escaping rules stand in separate
 * code for each, so a change to AppendEscaped has to be made in WriteEscape too, and in HelpText,
 * which describes them to the user.
 */
#include "text/TerminalText.h"

namespace {
constexpr char kHex[] = "0123456789abcdef";

void AppendEscaped(QString& out, QChar c, bool lineBreaksAsBlanks) {
    const char16_t u = c.unicode();
    switch (u) {
    // The backslash is doubled so that a literal \x1b in the text and an escaped control character
    // stay apart in the output.
    case u'\\':
        out += QLatin1String("\\\\");
        return;
    case u'\t':
    case u'\r':
    case u'\n':
        if (lineBreaksAsBlanks)
            out += QLatin1Char(' ');
        else
            out += QLatin1String(u == u'\t' ? "\\t" : u == u'\r' ? "\\r" : "\\n");
        return;
    default:
        break;
    }
    // ESC (0x1b) becomes \x1b: the high digit is 0x1b >> 4 = 1, the low one 0x1b & 0xf = b.
    if (u < 0x20 || u == 0x7f) {
        out += QLatin1String("\\x");
        out += QLatin1Char(kHex[u >> 4]);
        out += QLatin1Char(kHex[u & 0xf]);
    } else if (u >= 0x80 && u <= 0x9f) {
        out += QLatin1String("\\u00");
        out += QLatin1Char(kHex[u >> 4]);
        out += QLatin1Char(kHex[u & 0xf]);
    } else {
        out += c;
    }
}

QString Convert(QStringView text, bool lineBreaksAsBlanks) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        AppendEscaped(out, c, lineBreaksAsBlanks);
    return out;
}
} // namespace

namespace {
// Each character takes at most this many bytes: "\u009b".
constexpr qsizetype kMostBytesPerUnit = 6;

// u must be below 0x100, as u >> 4 indexes the sixteen digits; WriteEscape is called only for
// units below 0xa0.
char* WriteHex(char* d, const char* prefix, char16_t u) {
    while (*prefix)
        *d++ = *prefix++;
    *d++ = kHex[u >> 4];
    *d++ = kHex[u & 0xf];
    return d;
}

// A character below U+00A0 that is not printable ASCII, as AppendEscaped
// writes it.
char* WriteEscape(char* d, char16_t u) {
    switch (u) {
    case u'\\':
        *d++ = '\\';
        *d++ = '\\';
        return d;
    case u'\t':
        *d++ = '\\';
        *d++ = 't';
        return d;
    case u'\r':
        *d++ = '\\';
        *d++ = 'r';
        return d;
    case u'\n':
        *d++ = '\\';
        *d++ = 'n';
        return d;
    default:
        return u < 0x80 ? WriteHex(d, "\\x", u) : WriteHex(d, "\\u00", u);
    }
}

// Escaped(text).toUtf8() written at d, which has room for
// kMostBytesPerUnit bytes per character; returns the end.
char* WriteEscapedUtf8(char* d, QStringView text) {
    const char16_t* in = text.utf16();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = in[i];
        if (u >= 0x20 && u < 0x7f && u != u'\\') {
            *d++ = char(u);
        } else if (u < 0xa0) {
            d = WriteEscape(d, u);
        } else if (u < 0x800) {
            *d++ = char(0xc0 | (u >> 6));
            *d++ = char(0x80 | (u & 0x3f));
        } else if (!QChar::isSurrogate(u)) {
            *d++ = char(0xe0 | (u >> 12));
            *d++ = char(0x80 | ((u >> 6) & 0x3f));
            *d++ = char(0x80 | (u & 0x3f));
        } else if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(in[i + 1])) {
            // ++i takes the low half along, so the loop does not meet it again alone. U+1F600 is
            // D83D DE00 and becomes F0 9F 98 80, four bytes in room for twelve.
            const char32_t c = QChar::surrogateToUcs4(u, in[++i]);
            *d++ = char(0xf0 | (c >> 18));
            *d++ = char(0x80 | ((c >> 12) & 0x3f));
            *d++ = char(0x80 | ((c >> 6) & 0x3f));
            *d++ = char(0x80 | (c & 0x3f));
        } else {
            *d++ = '?'; // as Qt's conversion writes a surrogate without its partner
        }
    }
    return d;
}
} // namespace

void TerminalText::AppendEscapedLine(QByteArray& out, const QStringView* fields, qsizetype count) {
    // The tabs between the fields and the line feed fit into count + 1 bytes; the fields get six
    // bytes per unit, the length of the longest escape. Two fields of 3 and 2 characters reserve 3
    // + 30 = 33.
    qsizetype room = count + 1;
    for (qsizetype i = 0; i < count; ++i)
        room += kMostBytesPerUnit * fields[i].size();
    const qsizetype at = out.size();
    out.resize(at + room);
    // Taken after the resize, which may move the data. WriteEscapedUtf8 checks no bounds and
    // relies on the room made here.
    char* const begin = out.data();
    char* d = begin + at;
    for (qsizetype i = 0; i < count; ++i) {
        if (i > 0)
            *d++ = '\t';
        d = WriteEscapedUtf8(d, fields[i]);
    }
    *d++ = '\n';
    out.resize(d - begin);
}

QString TerminalText::Escaped(QStringView text) {
    return Convert(text, false);
}

QString TerminalText::OneLine(QStringView text) {
    return Convert(text, true);
}

const char* TerminalText::HelpText() {
    return "Texte werden so geschrieben, dass keine Seite das Terminal steuern kann: ein\n"
           "Backslash als \\\\, Tabulator, CR und LF als \\t \\r \\n (in der Tabelle als\n"
           "Leerzeichen), jedes andere Steuerzeichen als \\x mit zwei Hexziffern (\\x1b), ein\n"
           "C1-Steuerzeichen als \\u mit vier (\\u009b).\n";
}
