#include "text/TerminalText.h"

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

QString TerminalText::Escaped(QStringView text) {
    return Convert(text, false);
}

QString TerminalText::OneLine(QStringView text) {
    return Convert(text, true);
}

const char* TerminalText::HelpText() {
    return "Texts are written so that no page can steer the terminal: a backslash as \\\\,\n"
           "tab, CR and LF as \\t \\r \\n (in the table as blanks), every other control\n"
           "character as \\x and two hex digits (\\x1b), a C1 control as \\u and four (\\u009b).\n";
}
