// The fifteen commands, each as a table of cases: the page, the script, and
// what the run leaves behind (its result, the cursor after the last line, the
// selected slot's text before finishing, the page).

#include "MessageRecorder.h"
#include "NaiveRemoval.h"
#include "SlowFactor.h"
#include "script/PageScript.h"
#include "text/TextOps.h"

#include <gtest/gtest.h>
#include <random>

namespace {

struct Outcome {
    int result = -1;
    qint64 cursor = 0;
    QString slot; // the selected slot as the last line left it, unfinished
    QString page;
    int messages = 0;
};

Outcome RunScript(const QString& script, const QString& page, const QString& server = {},
                  const QString& catId = {}, qint32 no = 1) {
    MessageRecorder recorder;
    PageScript ps;
    ps.script = script;
    ps.SetPage(page);
    Outcome out;
    ps.trace = [&](const PageScript::TraceStep& step) {
        if (step.endOfRun)
            return;
        out.cursor = step.cursor;
        out.slot = step.slotText.toString();
    };
    out.result = ps.NextRecord(server, catId, no);
    out.page = ps.Page();
    out.messages = recorder.Count();
    return out;
}

struct CursorCase {
    const char* page;
    const char* script;
    int result;
    qint64 cursor;
};

void CheckCursorCases(const std::vector<CursorCase>& cases, const QString& catId = {}, qint32 no = 1) {
    for (const CursorCase& c : cases) {
        SCOPED_TRACE(std::string(c.page) + " / " + c.script);
        const Outcome o = RunScript(QString::fromUtf8(c.script), QString::fromUtf8(c.page), {}, catId, no);
        EXPECT_EQ(o.result, c.result);
        if (c.result == 0) {
            EXPECT_EQ(o.cursor, c.cursor);
        }
    }
}

TEST(PageScriptCommandsTest, Find) {
    CheckCursorCases({
        {"a<b<c<d", "find <", 0, 1},
        {"a<b<c<d", "find <,0", 0, 1},   // count 0: onto the first occurrence, not behind it
        {"a<b<c<d", "find <,2", 0, 5},   // onto the third
        {"a<b<c<d", "find <,3", 1, 0},   // there is no fourth
        {"a<b<c<d", "find <,-1", 0, 0},  // negative count: nothing happens, no failure
        {"a<b<c<d", "find < ,1", 1, 0},  // the text is what stands before the ","
        {"a<b<c<d", "find <,x", 0, 1},   // a count that is no number reads as 0
        {"a<b<c<d", "find <, 1 ", 0, 3}, // blanks before the number are skipped
        {"aaaa", "find aa,2", 0, 2},     // occurrences overlap
        {"aaaa", "find aa,3", 1, 0},
        {"abc", "find x", 1, 0},
        {"abc", "find C", 1, 0},               // case matters
        {"a<b", "move 1\nfind <", 0, 1},       // at the cursor itself
        {"a<b", "move 2\nfind <", 1, 0},       // only behind the cursor
        {"a<b", "move 3\nfind <", 1, 0},       // at the end
        {"xx<yy", "move -10\nfind <", 0, -8},  // the whole page from a negative cursor, distance added
        {"xx<yy", "move -10\nfind <,3", 0, 1}, // -10, -7, -4, -1, then onto "<"
        {"abc", "find ,5", 0, 5},              // empty text: found at once every time
        {"", "move 9\nfind ,0", 0, 9},         // even beyond the end
        {"a,b", "find a,b", 0, 0},             // a "find" text cannot hold ","
        {"a<b<c<d", "find <,2000000000", 1, 0},
    });
    // "$no" in any case takes noArg; any other name counts 0.
    CheckCursorCases({{"a<b<c<d", "find <,$no", 0, 5},
                      {"a<b<c<d", "find <,$NO", 0, 5},
                      {"a<b<c<d", "find <,x$No", 0, 5},
                      {"a<b<c<d", "find <,$foo", 0, 1},
                      {"a<b<c<d", "find <,$no ", 0, 1}},
                     {}, 2);
    // "$catid" anywhere in the text, in any case, searches for catIdArg alone.
    CheckCursorCases({{"x<b c<d", "find $catid", 0, 4}, {"x<b c<d", "find a$CatIdz,1", 1, 0}}, "c<");
    CheckCursorCases({{"x<b c<d", "move 3\nfind $catid", 0, 3}}, ""); // empty: found at the cursor
    CheckCursorCases({{"x<b c<d", "find $catid,$no", 0, 4}}, "", 4);
}

TEST(PageScriptCommandsTest, FindOptionalMoveOutSetCheck) {
    CheckCursorCases({
        {"xa,b", "findoptional a,b", 0, 1},      // commas belong to the text
        {"abc", "move 2\nfindoptional x", 0, 2}, // not found: nothing changes
        {"abc", "move 2\nfindoptional c", 0, 2},
        {"abc", "move 5\nfindoptional c", 0, 5},
        {"a<b", "move -4\nfindoptional <", 0, -3},
        {"", "move 5", 0, 5},
        {"", "move -3", 0, -3},
        {"", "move 5-3", 0, -3}, // the number behind the first "-", backwards
        {"", "move --3", 0, 3},
        {"", "move +4", 0, 4},
        {"", "move abc", 0, 0},
        {"", "move 99999999999", 0, 2147483647},   // saturated at the 32-bit limits
        {"", "move -99999999999", 0, -2147483647}, // the number behind "-" saturates
        {"", "move 2147483647\nmove 2147483647\nmove 2147483647", 0, 3 * 2147483647LL}, // no overflow
    });

    struct SlotCase {
        const char* script;
        int slot;
        const char* text;
    };
    const SlotCase slots[] = {
        {"out $3\nwrite x", 3, "x"},  {"out $ 3\nwrite x", 3, "x"}, {"out 3\nwrite x", -1, ""},
        {"out $14\nwrite x", -1, ""}, {"out $-2\nwrite x", -1, ""}, {"out $13\nwrite x", 13, "x"},
        {"out x$0\nwrite x", 0, "x"},
    };
    for (const SlotCase& c : slots) {
        SCOPED_TRACE(c.script);
        PageScript ps;
        ps.script = QString::fromUtf8(c.script);
        EXPECT_EQ(ps.NextRecord({}, {}, 1), 0);
        for (int i = 0; i < SlotCount; ++i)
            EXPECT_EQ(ps.slots[i], i == c.slot ? QString::fromUtf8(c.text) : QString());
    }
}

TEST(PageScriptCommandsTest, SlotCommands) {
    struct Case {
        const char* page;
        const char* script;
        int result;
        const char* slot;
        qint64 cursor;
        int messages = 0;
    };
    const Case cases[] = {
        // write
        {"", "out $0\nwrite $server", 0, "srv", 0},
        {"", "out $0\nwrite $SeRvEr", 0, "srv", 0},
        {"", "out $0\nwrite a$Foo", 0, "foo", 0},
        {"", "out $0\nwrite \\65\nwrite x", 0, "Ax", 0},
        {"", "out $0\nwrite \\65601", 0, "A", 0},         // low 16 bits
        {"", "out $0\nwrite \\-1", 0, "\xef\xbf\xbf", 0}, // U+FFFF
        {"", "out $0\nwrite a \nwrite b", 0, "a b", 0},   // trailing blanks kept
        {"", "out $0\nwrite", 0, "", 0, 1},
        {"", "write x\nwrite", 0, "", 0, 0}, // no slot: finishes before the argument
        // writeuntil
        {"abc<def", "out $0\nwriteuntil <", 0, "abc", 3},
        {"abc<def", "out $0\nwriteuntil \\60", 0, "abc", 3},
        {"abc<def", "out $0\nfind <\nwriteuntil <", 0, "", 3},
        {"abc<def", "out $0\nwriteuntil z", 0, "", 0},
        {"abc<def", "out $0\nwriteuntil c<d", 0, "ab", 2},
        {"abc<def", "out $0\nmove 6\nwriteuntil f", 0, "", 6},
        {"abc<def", "out $0\nmove 7\nwriteuntil <", 1, "", 0},
        {"abc<def", "out $0\nmove 7\nwriteuntil", 1, "", 0, 0}, // end of page before the argument
        {"abc<def", "out $0\nwriteuntil", 0, "", 0, 1},
        {"abc<def", "out $0\nmove -5\nwriteuntil <", 0, "abc", -2},
        {"abc<def", "writeuntil <\nfind never", 0, "", 0}, // no slot: finish
        // writeuntilchar
        {"ab>c<", "out $0\nwriteuntilchar <>", 0, "ab", 2},
        {"ab>c<", "out $0\nwriteuntilchar xyz", 0, "ab>c<", 5},
        {"ab>c<", "out $0\nwriteuntilchar \\62", 0, "ab>c<", 5}, // no code form: "\", "6", "2"
        {"ab>c<", "out $0\nmove 10\nwriteuntilchar <\nwrite !", 0, "!", 10},
        {"ab>c<", "out $0\nmove -2\nwriteuntilchar c", 0, "ab>", 1},
        {"abcdefghijklmnop.", "out $0\nwriteuntilchar zyxwvutsrqp.", 0, "abcdefghijklmno", 15}, // long set
        // formatout
        {"12,50 EUR|", "out $0\nwriteuntilchar |\nformatout 2", 0, "12,50 E", 9},
        {"12,50 EUR|", "out $0\nwriteuntilchar |\nformatout 0", 0, "12,50 EUR", 9},
        {"12,50 EUR|", "out $0\nwriteuntilchar |\nformatout -1", 0, "12,50 EUR", 9},
        {"12,50 EUR|", "out $0\nwriteuntilchar |\nformatout 9", 0, "", 9},
        {"12,50 EUR|", "out $0\nwriteuntilchar |\nformatout 99999999999", 0, "", 9},
        // removeout
        {"xabyabab|", "out $0\nwriteuntilchar |\nremoveout ab", 0, "xy", 8},
        {"aaa|", "out $0\nwriteuntilchar |\nremoveout aa", 0, "a", 3},
        {"aaa|", "out $0\nwriteuntilchar |\nremoveout", 0, "aaa", 3, 1},
        {"aaa|", "removeout a", 0, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.page) + " / " + c.script);
        const Outcome o = RunScript(QString::fromUtf8(c.script), QString::fromUtf8(c.page), "srv");
        EXPECT_EQ(o.result, c.result);
        EXPECT_EQ(o.slot, QString::fromUtf8(c.slot));
        if (c.result == 0) {
            EXPECT_EQ(o.cursor, c.cursor);
        }
        EXPECT_EQ(o.messages, c.messages);
    }
}

TEST(PageScriptCommandsTest, Jumps) {
    CheckCursorCases({
        {"a>b>c>d", "jumpafter >", 0, 2},
        {"a>b>c>d", "jumpafter >,3", 0, 6},
        {"a>b>c>d", "jumpafter >,0", 0, 0},
        {"a>b>c>d", "jumpafter >,-5", 0, 0},
        {"a>b>c>d", "jumpafter >,4", 0, 8}, // no member left: one behind the end
        {"a>b>c>d", "jumpafter >,5", 1, 0}, // and the next jump ends the run
        {"a>b>c>d", "move 7\njumpafter >", 1, 0},
        {"a<b>c", "jumpafter <>,2", 0, 4},
        {"x,y", "jumpafter ,", 0, 2},    // a leading "," belongs to the set
        {"ab,2", "jumpafter ,,2", 0, 3}, // set ",,2", count 1
        {"a>b", "move -3\njumpafter >", 0, -1},
        {"", "move -2000000000\njumpafter x,2000000000", 0, 0}, // huge count, by arithmetic
        {"a>b", "move -2000000000\njumpafter >,2000000000", 1, 0},

        {"a<b<c", "move 5\njumpbefore <", 0, 3},
        {"a<b<c", "move 5\njumpbefore <,2", 0, 1},
        {"a<b<c", "move 5\njumpbefore <,3", 0, -1}, // none left: before the page
        {"a<b<c", "move 5\njumpbefore <,5", 0, -3},
        {"a<b<c", "move 5\njumpbefore <,0", 0, 5},
        {"a<b<c", "move 3\njumpbefore <", 0, 1}, // not the "<" under the cursor
        {"a<b<c", "jumpbefore <", 0, -1},
        {"a<b<c", "move 10\njumpbefore <", 0, 8}, // back from the unclamped cursor
        {"a<b<c", "move -4\njumpbefore <", 0, -5},
        {"a<b>c", "move 5\njumpbefore ><", 0, 3},
        {"a<b>c", "move 5\njumpbefore zyxwvutsr><", 0, 3}, // long sets
        {"a<b>c", "jumpafter zyxwvutsr><,2", 0, 4},
        {"a<b<c", "move 5\njumpbefore <,2147483647", 0, 5 - (6 + 2147483647LL - 3)},
        // A leading ",": the whole argument is the set and the count 1, as for "jumpafter".
        {"a,b,c", "move 5\njumpbefore ,", 0, 3},
        {"a,b,c", "move 5\njumpbefore ,3", 0, 3},
        {"a,b3c", "move 5\njumpbefore ,3", 0, 3},
    });
}

TEST(PageScriptCommandsTest, PageCommands) {
    struct Case {
        const char* page;
        const char* script;
        const char* pageAfter;
        int result = 0;
    };
    const Case cases[] = {
        {"abcdef", "move 2\ncut", "cdef"},
        {"abcdef", "move 6\ncut", ""},
        {"abcdef", "move 100\ncut\nfind a", "", 1}, // nothing left to find
        {"abcdef", "move -5\ncut", "abcdef"},
        {"abcdef", "move 2\ncut\nmove 1\ncut", "def"}, // the cursor is 0 after a cut
        {"<td>a</td><TD>b<tda x>c<abbr>", "removetag td", "a</td><TD>bc<abbr>"},
        {"<a href=x>l</a><abbr>t<area>", "removetag a", "l</a>t"},
        {"x<td y", "removetag td", "x<td y"}, // no ">": the rest stays
        {"<td>a<td b", "removetag td", "a<td b"},
        {"<<td>td>x", "removetag td", "x"}, // a new tag formed by a deletion
        {"a<b>c", "removetag", "a<b>c", 0},
        {"a<!--x-->b<!--y-->c", "removecomments", "abc"},
        {"<!-->x", "removecomments", "x"},
        {"a<!--x", "removecomments", "a<!--x"},
        {"<!--<!-- -->-->", "removecomments", "-->"},
        {"<!-<!---->->", "removecomments", ""}, // the first deletion forms "<!-->"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.page) + " / " + c.script);
        const Outcome o = RunScript(QString::fromUtf8(c.script), QString::fromUtf8(c.page));
        EXPECT_EQ(o.result, c.result);
        EXPECT_EQ(o.page, QString::fromUtf8(c.pageAfter));
    }
    // Neither command moves the cursor.
    const Outcome o = RunScript("move 4\nremovetag td\nout $0\nwriteuntilchar x", "<td>abc<td>def");
    EXPECT_EQ(o.cursor, 6);
    EXPECT_EQ(o.page, "abcdef");
    EXPECT_EQ(o.slot, "ef");
}

TEST(PageScriptCommandsTest, OnePassRemovalEqualsSearchingFromTheStartEveryTime) {
    std::mt19937 random(7);
    const QString alphabet = "<>!-ab";
    auto text = [&](int maxLength) {
        QString s;
        const int n = int(random() % (maxLength + 1));
        for (int i = 0; i < n; ++i)
            s += alphabet[int(random() % alphabet.size())];
        return s;
    };
    for (int i = 0; i < 20000; ++i) {
        const QString page = text(40);
        const QString open = "<" + text(3);
        const QString close = i % 2 ? QString(">") : QString("-->");
        const std::optional<QString> edited = TextOps::RemoveBetween(page, open, close);
        const QString expected = RemoveNaively(page, open, close);
        ASSERT_EQ(edited.value_or(page), expected) << page.toStdString() << " " << open.toStdString();
        ASSERT_EQ(edited.has_value(), expected != page);
    }
}

TEST(PageScriptCommandsTest, RemovalInPlaceEqualsSearchingFromTheStartEveryTime) {
    // Pages built from pieces of the opening and closing texts, so that
    // deletions join into new occurrences; long enough for the search that
    // tries sixteen places at once and for openings longer than sixteen
    // characters. Bytes and UTF-16, edited from an offset (a page after
    // "cut"), in place and, when another holds the page too, into a copy.
    std::mt19937 random(11);
    for (int i = 0; i < 6000; ++i) {
        const QString open = "<" + QString(int(random() % 20), i % 2 ? u'a' : u'!');
        const QString close = i % 3 ? QString(">") : QString("-->");
        const QString pieces[] = {open, open.left(int(random() % open.size()) + 1), close, "-", "b", "<",
                                  ">"};
        QString page;
        for (int n = int(random() % 60); n > 0; --n)
            page += pieces[random() % std::size(pieces)];
        const qsizetype cut = qsizetype(random() % (page.size() + 1));
        const QString expected = RemoveNaively(page.mid(cut), open, close);
        const bool changes = expected != page.mid(cut);
        SCOPED_TRACE(page.toStdString() + " / " + open.toStdString() + " / " + std::to_string(cut));

        QString wide = page;
        wide.detach();
        qsizetype start = cut;
        ASSERT_EQ(TextOps::RemoveBetweenInPlace(wide, start, open, close), changes);
        ASSERT_EQ(QStringView(wide).sliced(start), expected);

        QByteArray bytes = page.toLatin1();
        const QByteArray other = i % 4 == 0 ? bytes : QByteArray();
        if (other.isNull())
            bytes.detach();
        start = cut;
        ASSERT_EQ(TextOps::RemoveBetweenInPlace(bytes, start, open.toLatin1(), close.toLatin1()), changes);
        ASSERT_EQ(QByteArrayView(bytes).sliced(start), expected.toLatin1());
        if (!other.isNull()) {
            ASSERT_EQ(other, page.toLatin1()); // the other holder's page is untouched
        }
        ASSERT_EQ(TextOps::RemoveBetween(page.toLatin1(), open.toLatin1(), close.toLatin1())
                      .value_or(page.toLatin1()),
                  RemoveNaively(page, open, close).toLatin1());
    }
    // First and last character of the opening text everywhere, the rest
    // nowhere: the search hands over to one that stays linear, and finds the
    // occurrence at the end.
    QByteArray page(100000, '<');
    page += "abc<x>";
    qsizetype start = 0;
    ASSERT_TRUE(TextOps::RemoveBetweenInPlace(page, start, "<abc<", ">"));
    EXPECT_EQ(QByteArrayView(page).sliced(start), QByteArray(99999, '<'));
}

TEST(PageScriptCommandsTest, LargePagesAndCountsStayFast) {
    // Thousands of tags, a repetition of two billion: each a pass over the page.
    QString page;
    for (int i = 0; i < 200000; ++i)
        page += "<td>x<!-- c -->";
    // The work, not the wall clock, which a loaded machine stretches.
    const ThreadCpuTimer timer;
    Outcome o = RunScript("removetag td\nremovecomments", page);
    EXPECT_EQ(o.page, QString(200000, u'x'));
    o = RunScript("find x,2147483647", page);
    EXPECT_EQ(o.result, 1);
    o = RunScript("find ,2147483647\nmove -2147483647\nmove -2147483647\njumpbefore <,2147483647\n"
                  "jumpafter <,2147483647",
                  page);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.cursor, -2147483647);
    o = RunScript("move -2147483647\nfind <td>,2147483647",
                  page); // steps of 1 up to the page, then the first tag
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.cursor, 0);
    o = RunScript("move -2147483647\nmove -2147483647\nfind <t,199999\nout $0\nwriteuntil x", page);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.slot, "<td>");
    EXPECT_LT(timer.ElapsedMs(), 5000 * kSlowFactor);
}

} // namespace
