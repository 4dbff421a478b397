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

// One line of the tools' tab-separated output, appended to out in one pass:
// each field as Escaped(field).toUtf8(), a tab between each two, and a line
// feed. What the tools write their many lines with.
void AppendEscapedLine(QByteArray& out, const QStringView* fields, qsizetype count);

// For a table: tab, CR and LF each become a blank, so the text stays on its
// line; everything else as Escaped.
QString OneLine(QStringView text);

// The sentence for the tools' --help that says so.
const char* HelpText();

} // namespace TerminalText
