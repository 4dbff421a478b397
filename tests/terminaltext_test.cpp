#include "model/Message.h"
#include "text/TerminalText.h"

#include <gtest/gtest.h>

TEST(TerminalText, ControlCharactersBecomeEscapes) {
    struct {
        const char16_t* text;
        const char* escaped; // Escaped
        const char* oneLine; // OneLine
    } cases[] = {
        {u"plain Müller € ½", "plain Müller € ½", "plain Müller € ½"},
        {u"\x1b]0;pwned\x07", "\\x1b]0;pwned\\x07", "\\x1b]0;pwned\\x07"},
        {u"\x1b[2J\x08\x7f", "\\x1b[2J\\x08\\x7f", "\\x1b[2J\\x08\\x7f"},
        {u"\x00\x01\x1f ", "\\x00\\x01\\x1f ", "\\x00\\x01\\x1f "},
        {u"\x9b"
         u"31m \x80\x85\x9f",
         "\\u009b31m \\u0080\\u0085\\u009f", "\\u009b31m \\u0080\\u0085\\u009f"},
        {u"a\tb\r\nc", "a\\tb\\r\\nc", "a b  c"},
        {u"C:\\x1b is text", "C:\\\\x1b is text", "C:\\\\x1b is text"},
        {u"\xa0\xad\xff", "\xc2\xa0\xc2\xad\xc3\xbf", "\xc2\xa0\xc2\xad\xc3\xbf"}, // Latin-1 beyond C1 stays
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text, c.text[0] == 0 ? 4 : -1);
        EXPECT_EQ(TerminalText::Escaped(text), QString::fromUtf8(c.escaped)) << c.escaped;
        EXPECT_EQ(TerminalText::OneLine(text), QString::fromUtf8(c.oneLine)) << c.oneLine;
    }
}

// The message lines of the tools quote pages too.
TEST(TerminalText, MessageLinesAreEscaped) {
    EXPECT_EQ(MessageLine(QStringLiteral("Titel \x1b]0;x\x07\nzwei\\")),
              "message: Titel \\x1b]0;x\\x07\\nzwei\\\\");
}
