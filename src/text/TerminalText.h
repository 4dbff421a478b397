#pragma once
#include <QByteArray>
#include <QString>
#include <QStringView>

// Texts from pages (names, times, headlines) on their way to a terminal. A
// page may carry ESC, BEL, BS, DEL or a C1 control, raw or as "&#x1b;", and
// so set the terminal's title or clear its screen: the command-line tools
// write every such character as an escape that reads back unambiguously.
namespace TerminalText {

// Backslash, tab, CR and LF as \\ \t \r \n; every other control character
// (U+0000 to U+001F and DEL) as \x and two lower-case hex digits ("\x1b");
// every C1 control (U+0080 to U+009F) as \u and four ("\u009b").
QString Escaped(QStringView text);

// Escaped(text).toUtf8() appended to out, in one pass without the copies:
// what the tools write their many lines with.
void AppendEscapedUtf8(QByteArray& out, QStringView text);

// For a table: tab, CR and LF each become a blank, so the text stays on its
// line; everything else as Escaped.
QString OneLine(QStringView text);

// The sentence for the tools' --help that says so.
const char* HelpText();

} // namespace TerminalText
