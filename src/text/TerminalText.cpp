#include "text/TerminalText.h"

#include "text/Cp1252.h"

namespace {
constexpr char kHex[] = "0123456789abcdef";

void AppendEscaped(QString& out, QChar c, bool lineBreaksAsBlanks) {
    const char16_t u = c.unicode();
    switch (u) {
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

void TerminalText::AppendEscapedUtf8(QByteArray& out, QStringView text) {
    const QChar* in = text.data();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        // The run of printable ASCII characters, one byte each.
        qsizetype end = Cp1252::AppendLatin1Run(
            out, text, i, [](char16_t u) { return u < 0x20 || u >= 0x7f || u == u'\\'; });
        if (end > i) {
            i = end;
            continue;
        }
        const char16_t u = in[i].unicode();
        if (u >= 0xA0) {
            // A run of characters written as they are, converted at once (so a
            // surrogate pair stays together).
            while (end < n && in[end].unicode() >= 0xA0)
                ++end;
            out += text.sliced(i, end - i).toUtf8();
            i = end;
            continue;
        }
        QString escaped;
        AppendEscaped(escaped, in[i], false);
        out += escaped.toLatin1();
        ++i;
    }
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
