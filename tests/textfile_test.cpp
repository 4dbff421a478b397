/*
 * Checks the text helpers that sit between bytes on disk or from a page and QString: blanks and
 * numbers, the code page, entities, links and whole-file reads and writes. Fast paths are held
 * against a slower reference, by placing one odd unit at each position of short texts or by
 * joining random link pieces. The file tests build their inputs in a temporary program directory
 * and compare returned counts as well as contents, since a count and a text length can differ.
 */
#include "SequentialEntities.h"
#include "TestDirs.h"
#include "text/Cp1252.h"
#include "text/HtmlEntities.h"
#include "text/Links.h"
#include "text/TextFile.h"
#include "text/TextOps.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <gtest/gtest.h>

// The first input mixes the six blanks in opposite orders at both ends, so Trim has to loop over
// them in whatever order they come. The inner blank stays. A no-break space is no blank here, so
// the text framed by two of them comes back unchanged.
TEST(TextOps, BlanksAreTheSixOnly) {
    EXPECT_EQ(TextOps::Trim(u" \t\r\n\v\fa b\f\v\n\r\t "), "a b");
    const QString nbsp = QString(QChar(0xA0)) + "x" + QChar(0xA0);
    EXPECT_EQ(TextOps::Trim(nbsp), nbsp);
    EXPECT_EQ(TextOps::TrimLeft(u"  a  ").toString(), "a  ");
    EXPECT_EQ(TextOps::TrimRight(u"  a  ").toString(), "  a");
}

// Three definitions of a blank are kept apart: a form feed counts in C and HTML but not in XML, a
// vertical tab in C alone. NUL and 0xA0 are blanks in none of them.
TEST(TextOps, BlanksOfCHtmlAndXml) {
    using TextOps::Blanks;
    struct {
        char c;
        bool cLocale, html, xml;
    } cases[] = {{' ', true, true, true},     {'\t', true, true, true},   {'\n', true, true, true},
                 {'\r', true, true, true},    {'\f', true, true, false},  {'\v', true, false, false},
                 {'\0', false, false, false}, {'x', false, false, false}, {char(0xA0), false, false, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(TextOps::IsBlank(c.c), c.cLocale) << int(c.c);
        EXPECT_EQ(TextOps::IsBlank(c.c, Blanks::Html), c.html) << int(c.c);
        EXPECT_EQ(TextOps::IsBlank(c.c, Blanks::Xml), c.xml) << int(c.c);
        // The cast to uchar comes first because char may be signed: 0xA0 would then widen to
        // 0xFFA0 instead of U+00A0.
        EXPECT_EQ(TextOps::IsBlank(QChar(char16_t(uchar(c.c))), Blanks::Html), c.html) << int(c.c);
    }
    // U+2003 is a space to Unicode, so a check built on QChar::isSpace would fail here.
    EXPECT_FALSE(TextOps::IsBlank(QChar(0x2003)));
}

// ReadNumber skips leading blanks, takes a sign directly before the digits and stops at the first
// other character: "- 3" gives 0 and "\t12 3" gives 12. Text without a number gives 0, and values
// beyond 32 bits stop at the nearest limit instead of wrapping round.
TEST(TextOps, NumberAndReplace) {
    struct {
        const char16_t* text;
        qint32 value;
    } numbers[] = {{u"42", 42},
                   {u"  -7x", -7},
                   {u"+3", 3},
                   {u"abc", 0},
                   {u"", 0},
                   {u"- 3", 0},
                   {u"\t12 3", 12},
                   {u"99999999999", 2147483647},
                   {u"-99999999999", -2147483647 - 1},
                   {u"2147483647", 2147483647}};
    for (const auto& n : numbers)
        EXPECT_EQ(TextOps::ReadNumber(n.text), n.value) << QString::fromUtf16(n.text).toStdString();
    // Matches do not overlap: "aaaa" holds "aa" at 0 and 2, so two replacements leave "bb". An
    // empty search text replaces nothing, although it could be said to match everywhere.
    QString s = "aaaa";
    EXPECT_EQ(TextOps::ReplaceAll(s, u"aa", u"b"), 2);
    EXPECT_EQ(s, "bb");
    s = "abc";
    EXPECT_EQ(TextOps::ReplaceAll(s, u"", u"x"), 0);
    EXPECT_EQ(s, "abc");
}

TEST(Cp1252, EncodeExactlyTakesOnlyTextsTheCodePageHolds) {
    // One unusual unit at every place of texts around the sixteen-unit
    // blocks that are taken at once when they hold ASCII only.
    const char16_t units[] = {u'a', 0x7F, 0xE4, 0xA0, 0x20AC, 0x0081, 0x0178, 0x0080, 0x009F, 0x2603, 0xFFFF};
    for (const char16_t unit : units)
        for (int length = 1; length <= 40; ++length)
            for (int at = 0; at < length; ++at) {
                QString text(length, u'x');
                text[at] = QChar(unit);
                QByteArray bytes;
                // CanEncode judges the single unit and EncodeExactly the whole text. As the filler
                // is plain ASCII, both have to give the same answer wherever the unit stands.
                const bool holds = Cp1252::CanEncode(QChar(unit));
                ASSERT_EQ(Cp1252::EncodeExactly(text, bytes), holds) << int(unit) << " " << at;
                // The bytes are compared after success alone; what the array holds after a refusal
                // is left open.
                if (holds) {
                    ASSERT_EQ(bytes, Cp1252::Encode(text)) << int(unit) << " " << at;
                }
            }
}

TEST(Cp1252, ToUtf8IsTheDecodedText) {
    // Each high byte (and pairs of them) at every place of texts around the
    // sixteen- and eight-byte runs of ASCII that are looked at at once.
    for (int byte = 0x7F; byte <= 0xFF; ++byte)
        for (int length = 1; length <= 40; ++length)
            for (int at = 0; at < length; ++at) {
                QByteArray text(length, 'x');
                text[at] = char(byte);
                // A second high byte seventeen places on falls into a later sixteen-byte block:
                // with the first at 3 it stands at 20. The conversion must therefore find its way
                // back after the first one.
                if (at + 17 < length)
                    text[at + 17] = char(0x80);
                ASSERT_EQ(Cp1252::ToUtf8(text), Cp1252::Decode(text).toUtf8()) << byte << " " << at;
            }
    // Text that is ASCII throughout is already UTF-8, so the result must share the input's buffer
    // rather than copy it. The length 33 covers two full blocks and one byte left over.
    const QByteArray ascii(33, 'a');
    EXPECT_TRUE(Cp1252::ToUtf8(ascii).isSharedWith(ascii));
}

// The order of the passes shows in nested entities. "&amp;lt;" ends as "&lt;" because the pass for
// &lt; is over when &amp; is replaced, while "&amp;agrave;" becomes "à" because that pass comes
// after it. Upper-case names, numeric references and entities without their semicolon stay as they
// are.
TEST(HtmlEntities, DecodeOrder) {
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a&nbsp;b", "a b"},
        {"&uuml;&Uuml;&auml;&Auml;&ouml;&Ouml;&szlig;", "üÜäÄöÖß"},
        {"&quot;&eacute;&raquo;&laquo;", "\"é»«"},
        {"&lt;b&gt; &amp;", "<b> &"},
        {"&amp;lt;", "&lt;"},
        {"&amp;agrave;", "à"},
        {"&amp;nbsp;", "&nbsp;"},
        {"&AMP; &NBSP; &#228; &#x41; &euro;", "&AMP; &NBSP; &#228; &#x41; &euro;"},
        {"", ""},
        {"kein Zeichen", "kein Zeichen"},
        {"&amp;amp;agrave;", "&amp;agrave;"},
        {"&amp;&agrave;&amp", "&à&amp"},
        {"&&lt;;&amp;agrave", "&<;&agrave"},
    };
    for (const auto& c : cases) {
        QString t = QString::fromUtf8(c.in);
        HtmlEntities::Decode(t);
        EXPECT_EQ(t, QString::fromUtf8(c.out)) << c.in;
        QString passes = QString::fromUtf8(c.in);
        DecodeSequentially(passes);
        EXPECT_EQ(t, passes) << c.in; // the one pass gives what the sixteen give
    }
}

// An empty base leaves a relative link relative, and an address with an unclosed bracket gives an
// invalid QUrl. Comparing the fully encoded form shows the blank in "../a b" as %20.
TEST(Links, ResolveAgainstThePageAddress) {
    struct {
        const char* base;
        const char* link;
        const char* resolved; // nullptr: invalid
    } cases[] = {
        {"http://h/news/index.html", "item?id=1", "http://h/news/item?id=1"},
        {"http://h/news/", "../a b", "http://h/a%20b"},
        {"http://h/news/", "//other/x", "http://other/x"},
        {"http://h/news/", "https://x/y", "https://x/y"},
        {"", "item?id=1", "item?id=1"},
        {"http://h/", "http://[::1", nullptr},
    };
    for (const auto& c : cases) {
        const QUrl url = Links::Resolve(QUrl(c.base), c.link);
        if (!c.resolved)
            EXPECT_FALSE(url.isValid()) << c.link;
        else
            EXPECT_EQ(url.toString(QUrl::FullyEncoded), c.resolved) << c.base << " " << c.link;
    }
}

TEST(TextFile, ReadAllEdgeCases) {
    TempProgramDir dir;
    // The text is filled beforehand so that a failed read has to clear it; old contents must not
    // pass for the file's.
    QString text = "alt";
    EXPECT_EQ(TextFile::ReadAll(dir.File("fehlt"), text), -1);
    EXPECT_TRUE(text.isEmpty());
    text = "alt";
    EXPECT_EQ(TextFile::ReadAll(dir.Path(), text), -1); // a directory
    EXPECT_TRUE(text.isEmpty());

    // An empty file gives 0, which keeps it apart from the -1 of a file that cannot be read.
    dir.Write("leer", "");
    EXPECT_EQ(TextFile::ReadAll(dir.File("leer"), text), 0);
    EXPECT_TRUE(text.isEmpty());

    dir.Write("254", QByteArray(254, 'x'));
    EXPECT_EQ(TextFile::ReadAll(dir.File("254"), text), 254);
    EXPECT_EQ(text, QString(254, 'x'));

    // CR LF pairs fold to LF, also across the 254-byte border; a lone CR stays.
    QByteArray border(253, 'a');
    // The CR is byte 254, the last of the first chunk, and its LF opens the second. The file has
    // 259 bytes, but the count is 258 because a folded pair counts once.
    border += "\r\nb\rc\r";
    dir.Write("crlf", border);
    EXPECT_EQ(TextFile::ReadAll(dir.File("crlf"), text), 253 + 1 + 4);
    EXPECT_EQ(text, QString(253, 'a') + "\nb\rc\r");

    // A NUL ends the text of its chunk; the next chunk goes on; the count has all bytes.
    QByteArray nul = QByteArray("ab") + '\0' + QByteArray("cd") + QByteArray(249, 'e') + QByteArray("FG");
    // "ab", the NUL, "cd" and 249 times "e" make 254 bytes, exactly one chunk, so "FG" begins the
    // next.
    ASSERT_EQ(nul.size(), 256);
    dir.Write("nul", nul);
    EXPECT_EQ(TextFile::ReadAll(dir.File("nul"), text), 256);
    EXPECT_EQ(text, "abFG");

    dir.Write("cp", "\xF6\x80\x9F");
    TextFile::ReadAll(dir.File("cp"), text);
    EXPECT_EQ(text, QString::fromUtf8("ö€Ÿ"));
}

TEST(TextFile, WriteAllBytes) {
    TempProgramDir dir;
    // A line end is added even to an empty text, but the returned count leaves it out.
    EXPECT_EQ(TextFile::WriteAll(dir.File("leer"), ""), 0);
    EXPECT_EQ(dir.Read("leer"), QByteArray("\r\n"));

    const QString text = QString::fromUtf8("Zeile 1\nä€ 日");
    EXPECT_EQ(TextFile::WriteAll(dir.File("t"), text), text.size());
    // LF is written as CR LF, and a character the code page lacks becomes "?". The count is still
    // the 12 characters of the text, though the file has 15 bytes.
    EXPECT_EQ(dir.Read("t"), QByteArray("Zeile 1\r\n\xE4\x80 ?\r\n"));
    QString back;
    TextFile::ReadAll(dir.File("t"), back);
    // Reading back is no exact round trip: the added line end stays in the text as a final LF.
    EXPECT_EQ(back, QString::fromUtf8("Zeile 1\nä€ ?\n"));

    EXPECT_EQ(TextFile::WriteAll(dir.File("kein/ordner"), "x"), -1);
    QString error;
    EXPECT_EQ(TextFile::WriteAllAtomic(dir.File("kein/ordner"), "x", &error), -1);
    EXPECT_EQ(error, "Die Datei oder der Ordner existiert nicht.");
    EXPECT_EQ(TextFile::WriteAllAtomic(dir.File("a"), text), text.size());
    EXPECT_EQ(dir.Read("a"), dir.Read("t"));
}

// The count is what the write reported: a device that takes nothing gives 0.
TEST(TextFile, WriteAllCountsWhatTheWriteReported) {
    if (!QFile::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full on this system";
    // On Linux this device opens normally and refuses the write for lack of space. The result is
    // therefore 0 and not the -1 of a failed open.
    EXPECT_EQ(TextFile::WriteAll("/dev/full", "abc"), 0);
    EXPECT_EQ(TextFile::WriteAll("/dev/full", "Zeile\nzwei"), 0);
}

// The feed reader takes plain links as they stand instead of through QUrl:
// for every link it counts as plain, QUrl must give exactly that.
TEST(Links, PlainLinksAreWhatQUrlWrites) {
    const char* const pieces[] = {
        "http://", "https://", "HTTP://", "a",    "Z",        "0",       "1",   "9",         "255",
        "256",     "01",       ".",       "..",   "/",        "/.",      "//",  "?",         "#",
        "=",       "&",        ";",       ":",    ",",        "+",       "-",   "_",         "~",
        "%41",     "%",        " ",       "xn--", "\xc3\xa4", "@",       "!",   "'",         "(",
        "[",       "]",        "80",      ":0",   ":65536",   "example", "com", "127.0.0.1", ".com",
        "0x7f",    "/a/b",     "?q=1",    "#top", ":8080",    "/../",    "./",
    };
    const QUrl bases[] = {QUrl("http://news.example.com/rss/feed.xml"),
                          QUrl("https://u:p@h.de:8443/a/b?x#y")};
    // The fixed seed makes each run build the same links, so a failure can be repeated.
    QRandomGenerator random(19);
    int plain = 0, rootRelative = 0;
    for (int n = 0; n < 40000; ++n) {
        const char* const starts[] = {"/", "http://", "http://example.com", "https://127.0.0.1:8080",
                                      "http://a-b.c"};
        QByteArray link = starts[n % 5];
        const int count = 1 + random.bounded(8);
        for (int i = 0; i < count; ++i)
            link += pieces[random.bounded(int(std::size(pieces)))];
        const QString text = QString::fromUtf8(link);
        if (Links::IsPlainAbsolute(text)) {
            ++plain;
            // The empty base is included because an absolute link must come out the same whatever
            // page it stood on.
            for (const QUrl& base : {bases[0], bases[1], QUrl()})
                EXPECT_EQ(Links::Resolve(base, text).toString(QUrl::FullyEncoded), text) << link.constData();
        }
        if (Links::IsPlainRootRelative(text)) {
            ++rootRelative;
            for (const QUrl& base : bases) {
                const QString root = base.resolved(QUrl(QStringLiteral("/"))).toString(QUrl::FullyEncoded);
                EXPECT_EQ(Links::Resolve(base, text).toString(QUrl::FullyEncoded), root.chopped(1) + text)
                    << link.constData();
            }
        }
    }
    // The checks above run only for links that count as plain. These minimums keep the test from
    // passing with hardly any link compared.
    EXPECT_GT(plain, 1000);
    EXPECT_GT(rootRelative, 1000);
}
