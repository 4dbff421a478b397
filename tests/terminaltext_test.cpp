/*
 * Checks that text from pages reaches a terminal with its control characters written out as
 * visible escapes. A table fixes the exact form of each escape, one test covers message lines, and
 * a generated test compares the direct line writer with the slower path of escaping first and
 * converting to UTF-8 afterwards.
 */
#include "model/Message.h"
#include "text/TerminalText.h"

#include <gtest/gtest.h>

TEST(TerminalText, ControlCharactersBecomeEscapes) {
    // A backslash is doubled, so a typed "\x1b" cannot be mistaken for an escaped control
    // character. The two forms differ at tab, CR and LF: OneLine puts one blank for each, hence
    // two for CR LF.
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
        // Length -1 reads up to the first NUL; the case that begins with one needs its four units
        // counted.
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

// The tools' one-pass line writer gives what escaping and then converting
// gives, also for surrogates that a page's bytes paired wrongly or not at all.
TEST(TerminalText, AnEscapedLineIsEscapedThenUtf8) {
    const char16_t alphabet[] = {u'a',   u'Z',    u' ',    u'~',    u'\\',   u'\t',   u'\r',   u'\n',
                                 0x00,   0x1b,    0x1f,    0x7f,    0x80,    0x9b,    0x9f,    0xa0,
                                 0xe4,   0xff,    0x100,   0x7ff,   0x800,   0x20ac,  0x4e2d,  0xfffd,
                                 0xffff, 0xd83d,  0xde00,  0xd800,  0xdbff,  0xdc00,  0xdfff,  u'&'};
    // A fixed seed repeats the same texts in every run, so the round number is enough to find a
    // failure again.
    std::uint32_t seed = 20261224;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    const auto any = [&] {
        QString text;
        const int length = int(next() >> 24) % 24;
        for (int i = 0; i < length; ++i)
            text += QChar(alphabet[(next() >> 16) % std::size(alphabet)]);
        return text;
    };
    QByteArray out = "prefix";
    for (int round = 0; round < 20000; ++round) {
        const QString fields[] = {any(), any(), any()};
        const QStringView views[] = {fields[0], fields[1], fields[2]};
        // 0 to 3 fields; with none, the line is a bare line feed.
        const qsizetype count = qsizetype(next() % 4);
        // Starts from what out already holds, so the writer must append and leave earlier lines
        // untouched.
        QByteArray expected = out;
        for (qsizetype i = 0; i < count; ++i)
            expected += (i ? "\t" : "") + TerminalText::Escaped(fields[i]).toUtf8();
        TerminalText::AppendEscapedLine(out, views, count);
        ASSERT_EQ(out, expected + '\n') << round;
        if (out.size() > 4096)
            out = "prefix";
    }
}
