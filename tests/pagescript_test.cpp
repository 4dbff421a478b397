// The interpreter: loading, line syntax, the record protocol, finishing, the
// check slot and the record loop.

#include "MessageRecorder.h"
#include "TestDirs.h"
#include "model/StringTable.h"
#include "script/PageScript.h"
#include "script/RecordLoop.h"

#include <gtest/gtest.h>

namespace {

const QString kExamplePage =
    QStringLiteral("<tr><td>AAA</td><td>1,5</td></tr><tr><td>BBB</td><td>2,25</td></tr>");
const QString kExampleScript = QStringLiteral("find <tr>\nout $0\njumpafter >,2\nwriteuntil <\n"
                                              "out $3\njumpafter >,2\nwriteuntil <\ncut\n");

PageScript Prepared(const QString& script, const QString& page) {
    PageScript ps;
    ps.script = script;
    ps.SetPage(page);
    return ps;
}

TEST(PageScriptTest, WorkedExampleYieldsTwoRecordsThenNone) {
    PageScript ps = Prepared(kExampleScript, kExamplePage);
    ASSERT_EQ(ps.NextRecord({}, {}, 1), 0);
    EXPECT_EQ(ps.slots[0], "AAA");
    EXPECT_EQ(ps.slots[3], "1.5");
    ASSERT_EQ(ps.NextRecord({}, {}, 1), 0);
    EXPECT_EQ(ps.slots[0], "BBB");
    EXPECT_EQ(ps.slots[3], "2.25");
    EXPECT_EQ(ps.NextRecord({}, {}, 1), 1);
    // The failed run emptied the slots and wrote nothing.
    EXPECT_EQ(ps.slots[0], "");
}

TEST(PageScriptTest, TakeRecordsHandsOnEveryRecordOfAScriptThatCuts) {
    PageScript ps = Prepared(kExampleScript, kExamplePage);
    QStringList seen;
    const qsizetype n = TakeRecords(ps, [&](const PageScript& r) { seen << r.slots[0] + "=" + r.slots[3]; });
    EXPECT_EQ(n, 2);
    EXPECT_EQ(seen, QStringList({"AAA=1.5", "BBB=2.25"}));
}

TEST(PageScriptTest, TakeRecordsStopsAfterARecordThatDidNotShortenThePage) {
    // Neither cuts nor fails: NextRecord alone would yield this record for ever.
    PageScript ps = Prepared("find <td>\nout $0\njumpafter >\nwriteuntil <\n", kExamplePage);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(ps.NextRecord({}, {}, 1), 0);
        EXPECT_EQ(ps.slots[0], "AAA");
    }
    int calls = 0;
    EXPECT_EQ(TakeRecords(ps,
                          [&](const PageScript& r) {
                              ++calls;
                              EXPECT_EQ(r.slots[0], "AAA");
                          }),
              1);
    EXPECT_EQ(calls, 1);

    // A script that shortens the page by removing tags, not by "cut", also
    // ends once nothing is left to remove.
    PageScript tags = Prepared("removetag td\nout $0\nwriteuntilchar x\n", "<td>a<td>b");
    EXPECT_EQ(TakeRecords(tags, {}), 2);
    EXPECT_EQ(tags.slots[0], "ab");
}

TEST(PageScriptTest, EmptyScriptReturnsAtOnceAndKeepsTheSlots) {
    PageScript ps;
    ps.SetPage("abc");
    ps.slots[2] = "kept";
    EXPECT_EQ(ps.NextRecord({}, {}, 1), 1);
    EXPECT_EQ(ps.slots[2], "kept");
}

TEST(PageScriptTest, CommentsAndEmptyLinesGiveAnEmptyRecordEveryTime) {
    PageScript ps = Prepared("// only a comment\n\n\n//find x\n", "page");
    ps.slots[5] = "old";
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(ps.NextRecord({}, {}, 1), 0);
        for (const QString& s : ps.slots)
            EXPECT_EQ(s, "");
    }
    // Only LFs: no line at all, still a record.
    PageScript lfs = Prepared("\n\n", "page");
    EXPECT_EQ(lfs.NextRecord({}, {}, 1), 0);
}

TEST(PageScriptTest, LineSyntax) {
    struct Case {
        const char* script;
        int result;
        const char* slot0;
        int messages;
    };
    // Page: "xABCx abc" - every script selects slot 0 and then reads from the cursor.
    const Case cases[] = {
        {"FIND B\nOut $0\nWriteUntilChar x", 0, "BC", 0},       // command words in any case
        {"find b\nout $0\nwriteuntilchar x", 0, "bc", 0},       // search texts exactly, case included
        {"find Q\nout $0\nwrite never", 1, "", 0},              // failed find: no record
        {" find B\nout $0\nwriteuntilchar x", 0, "", 0},        // indented line: no effect
        {"find\tB\nout $0\nwriteuntilchar x", 0, "", 0},        // a tab does not separate
        {"find\nout $0\nwriteuntilchar x", 0, "", 1},           // no argument: message, go on
        {"find \nout $0\nwriteuntilchar x", 0, "", 1},          // only blanks: no argument either
        {"find   B\nout $0\nwriteuntilchar x", 0, "BC", 0},     // blanks at the start removed
        {"find x \nout $0\nwriteuntilchar b", 0, "x a", 0},     // blanks at the end kept
        {"frobnicate 1\nout $0\nwrite y", 0, "y", 0},           // unknown word: no effect, no message
        {"out $0\nwrite a\n//write b\nwrite c", 0, "ac", 0},    // comment
        {"out $0\n\n\nwrite a\nwrite b", 0, "ab", 0},           // empty lines skipped, last line without LF
        {"out $0\nwrite a\nout 3\nwrite b", 0, "a", 0},         // "out" without "$" finishes
        {"out $0\nwrite a\ncut away all\nwrite b", 0, "ab", 0}, // "cut" ignores its argument
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        MessageRecorder messages;
        PageScript ps = Prepared(QString::fromUtf8(c.script), "xABCx abc");
        EXPECT_EQ(ps.NextRecord({}, {}, 1), c.result);
        EXPECT_EQ(ps.slots[0], QString::fromUtf8(c.slot0));
        EXPECT_EQ(messages.Count(), c.messages);
        for (const auto& m : messages.All()) {
            EXPECT_EQ(m.text, "expected argument");
            EXPECT_EQ(m.icon, MessageIcon::None);
            EXPECT_EQ(m.buttons, MessageButtons::Ok);
        }
    }
}

TEST(PageScriptTest, FinishingRules) {
    struct Case {
        int slot;
        const char* written; // appended with "write", so entities and commas go in as they are
        const char* finished;
    };
    const Case cases[] = {
        {3, " 12,50", "12.50"}, // blank trimmed, decimal comma
        {6, "1.5", "15"},       // slot 6 loses its points
        {6, "1,5", "1,5"},      // and keeps its commas
        {0, "1,5", "1,5"},
        {1, "1,5", "1,5"},
        {2, "1,5", "1,5"},
        {12, "1,5", "1,5"},
        {13, "1,5", "1,5"},
        {4, "1,5", "1.5"},
        {5, "1,5", "1.5"},
        {7, "1,5", "1.5"},
        {8, "1,5", "1.5"},
        {9, "1,5", "1.5"},
        {10, "1,5", "1.5"},
        {11, "1,5", "1.5"},
        {0, "Tom &amp; Jerry", "Tom & Jerry"}, // entities in any slot
        {12, "&nbsp;&lt;b&gt;&nbsp;", "<b>"},  // decoded, then trimmed
        {0, "&amp;lt;", "&lt;"},               // "&amp;" after "&lt;"
        {0, "\xc2\xa0x", "\xc2\xa0x"},         // U+00A0 is no blank
        {0, "\v\fx\t ", "x"},                  // the six blanks
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.slot) + " " + c.written);
        PageScript ps =
            Prepared(QStringLiteral("out $%1\nwrite %2").arg(c.slot).arg(QString::fromUtf8(c.written)), "");
        ASSERT_EQ(ps.NextRecord({}, {}, 1), 0);
        EXPECT_EQ(ps.slots[c.slot], QString::fromUtf8(c.finished));
    }

    // Line breaks come from the page: LF and CR are deleted before trimming,
    // also inside the text.
    PageScript ps = Prepared("out $3\nwriteuntilchar |", QStringLiteral(" 12,50\r\n|"));
    ASSERT_EQ(ps.NextRecord({}, {}, 1), 0);
    EXPECT_EQ(ps.slots[3], "12.50");
    PageScript inner = Prepared("out $0\nwriteuntilchar |", QStringLiteral("a\r\nb\n \rc |"));
    ASSERT_EQ(inner.NextRecord({}, {}, 1), 0);
    EXPECT_EQ(inner.slots[0], "ab c");
}

TEST(PageScriptTest, CheckSlot) {
    PageScript ps;
    ps.SetPage(QStringLiteral("Symbol: 716460 ) Name|1,5|"));
    // Label, ":", value, ")" and more: the value alone, trimmed.
    ps.script = "setcheck 2\nout $2\nwriteuntilchar |\n";
    ASSERT_EQ(ps.NextRecord({}, {}, 1), 0);
    EXPECT_EQ(ps.checkValue, "716460");
    EXPECT_EQ(ps.slots[2], "716460");

    // Without ")" the value runs to the end; without ":" the slot is copied whole.
    ps.SetPage("Kurs:12|");
    ASSERT_EQ(ps.NextRecord({}, {}, 1), 0);
    EXPECT_EQ(ps.checkValue, "12");
    ps.SetPage("  plain (x)|");
    ASSERT_EQ(ps.NextRecord({}, {}, 1), 0);
    EXPECT_EQ(ps.checkValue, "plain (x)");

    // The cut at ":" belongs to the check slot only.
    ps.script = "out $2\nwriteuntilchar |\n";
    ps.SetPage("a: b) c|");
    ASSERT_EQ(ps.NextRecord({}, {}, 1), 0);
    EXPECT_EQ(ps.slots[2], "a: b) c");
    EXPECT_EQ(ps.checkValue, "plain (x)"); // no "setcheck": kept

    // A check slot finished like any other: "," becomes "." in slot 3.
    ps.script = "setcheck 3\nout $3\nwriteuntilchar |\n";
    ps.SetPage("1,5|");
    ASSERT_EQ(ps.NextRecord({}, {}, 1), 0);
    EXPECT_EQ(ps.checkValue, "1.5");

    // A run with no record and a check slot outside 0 to 13 leave it alone.
    ps.script = "setcheck 3\nout $3\nwrite 9\nfind missing\n";
    EXPECT_EQ(ps.NextRecord({}, {}, 1), 1);
    EXPECT_EQ(ps.slots[3], "9"); // unfinished
    EXPECT_EQ(ps.checkValue, "1.5");
    ps.script = "setcheck 14\nout $3\nwrite 9\n";
    EXPECT_EQ(ps.NextRecord({}, {}, 1), 0);
    EXPECT_EQ(ps.checkValue, "1.5");
    ps.script = "setcheck $3\nout $0\nwrite 7\n"; // "$3" reads as 0
    EXPECT_EQ(ps.NextRecord({}, {}, 1), 0);
    EXPECT_EQ(ps.checkValue, "7");
}

TEST(PageScriptTest, NoRecordLeavesTheSlotsUnfinished) {
    PageScript ps = Prepared("out $3\nwrite  1,5&amp;\nfind zz\n", "abc");
    EXPECT_EQ(ps.NextRecord({}, {}, 1), 1);
    EXPECT_EQ(ps.slots[3], "1,5&amp;");
}

TEST(PageScriptTest, LoadScript) {
    TempProgramDir dir;
    dir.Write("cells.tsd", "find <tr>\r\nout $0\r\njumpafter >,2\r\nwriteuntil <\r\n"
                           "out $3\r\njumpafter >,2\r\nwriteuntil <\r\ncut\r\n");
    dir.Write("empty.tsd", "");
    {
        MessageRecorder messages;
        PageScript ps;
        ps.SetPage(kExamplePage);
        EXPECT_EQ(ps.LoadScript("cells.tsd"), kExampleScript.size()); // CR LF read as one byte
        EXPECT_EQ(TakeRecords(ps, {}), 2);
        EXPECT_EQ(messages.Count(), 0);

        EXPECT_EQ(ps.LoadScript("empty.tsd"), 0);
        EXPECT_EQ(ps.NextRecord({}, {}, 1), 1);
        EXPECT_EQ(messages.Count(), 0);
    }
    MessageRecorder messages;
    PageScript ps;
    ps.script = "out $0\nwrite old";
    EXPECT_EQ(ps.LoadScript("missing.tsd"), -1);
    EXPECT_TRUE(ps.script.isEmpty());
    ASSERT_EQ(messages.Count(), 1);
    EXPECT_EQ(messages.All()[0].text,
              "Die Datei " + dir.File("missing.tsd") + " konnte nicht geöffnet werden !");
    EXPECT_EQ(messages.All()[0].icon, MessageIcon::Stop);
    EXPECT_EQ(messages.All()[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(ps.NextRecord({}, {}, 1), 1);
}

TEST(PageScriptTest, AnObjectIsReusedForAnotherPageAndScript) {
    PageScript ps = Prepared(kExampleScript, kExamplePage);
    EXPECT_EQ(TakeRecords(ps, {}), 2);
    EXPECT_EQ(ps.Page(), "</td></tr>");
    ps.SetPage("<tr><td>CCC</td><td>3</td></tr>");
    ASSERT_EQ(ps.NextRecord({}, {}, 1), 0);
    EXPECT_EQ(ps.slots[0], "CCC");
    // A script assigned directly takes effect at the next record, even when it
    // is edited in place.
    ps.script = "out $1\nwrite x";
    ASSERT_EQ(ps.NextRecord({}, {}, 1), 0);
    EXPECT_EQ(ps.slots[1], "x");
    EXPECT_EQ(ps.slots[0], "");
    ps.script.append("y");
    ASSERT_EQ(ps.NextRecord({}, {}, 1), 0);
    EXPECT_EQ(ps.slots[1], "xy");
    // Copies share nothing they could change.
    PageScript copy = ps;
    copy.SetPage("other");
    EXPECT_EQ(ps.Page(), "</td></tr>");
    EXPECT_EQ(copy.NextRecord({}, {}, 1), 0);
    EXPECT_EQ(copy.slots[1], "xy");
}

TEST(PageScriptTest, TraceReportsEveryInterpretedLineAndTheEnd) {
    PageScript ps = Prepared("// c\nfind A\nout $0\nwriteuntil <\nfind nothing\n", "<td>A<");
    std::vector<PageScript::TraceStep> steps;
    std::vector<QString> texts;
    ps.trace = [&](const PageScript::TraceStep& s) {
        steps.push_back(s);
        texts.push_back(s.slotText.toString() + "|" + s.line.toString());
    };
    EXPECT_EQ(ps.NextRecord({}, {}, 1), 1);
    ASSERT_EQ(steps.size(), 6u);
    EXPECT_EQ(steps[0].lineNumber, 1);
    EXPECT_EQ(steps[3].lineNumber, 4);
    EXPECT_EQ(steps[3].cursor, 5);
    EXPECT_EQ(steps[3].selectedSlot, 0);
    EXPECT_EQ(texts[3], "A|writeuntil <");
    EXPECT_EQ(steps[4].outcome, PageScript::Outcome::NoRecord);
    EXPECT_TRUE(steps[5].endOfRun);
    EXPECT_EQ(steps[5].lineNumber, 5); // the line that ended the run
    EXPECT_EQ(steps[5].run, 1);
}

} // namespace
