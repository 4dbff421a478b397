/*
 * Checks how ConfigFile::ImportQuoteList turns a "<TKL V1.4>" text file into watch list entries.
 * The tests with made-up input write a file into a temporary directory, import it into a WatchList
 * and compare the whole list through EntryTexts, so order and number of entries count as well as
 * content. A MessageRecorder set up before the import shows whether the user was told anything:
 * nothing on success, one message on rejection. The last test imports the shipped sample instead
 * and compares it with its raw text.
 */
#include "EntryTexts.h"
#include "MessageRecorder.h"
#include "TestDirs.h"
#include "model/StringTable.h"
#include "model/WatchList.h"
#include "storage/ConfigFile.h"
#include "text/TextFile.h"

#include <QSet>
#include <gtest/gtest.h>

TEST(QuoteListImport, Entries) {
    struct {
        const char* name;
        QStringList before;
        QByteArray file;
        // A heading is written as "#" plus its text, a security as its upper-case symbol. The text
        // before '<' matters only for headings: "BMW<519000.fse>" leaves just "519000.FSE".
        QStringList after;
    } cases[] = {
        {"header only", {}, "<TKL V1.4>\r\n", {}},
        {"header without line break", {}, "<TKL V1.4>", {}},
        // The header line's break belongs to the first leading text.
        {"first heading", {}, "<TKL V1.4>\nAutowerte<-CAT->\n", {"#\nAutowerte"}},
        {"heading on the header line", {}, "<TKL V1.4>Autowerte<-CAT->\n", {"#Autowerte"}},
        {"name not used, symbol upper-cased", {}, "<TKL V1.4>\nBMW<519000.fse>\n", {"519000.FSE"}},
        {"blanks inside the brackets",
         {},
         "<TKL V1.4>\nA< \t abc.etr \t >\nK<  -CAT-  >\n",
         {"ABC.ETR", "#K"}},
        {"heading keeps its blanks", {}, "<TKL V1.4>  Banken & Co  <-CAT->", {"#  Banken & Co  "}},
        {"one character after '>' is skipped", {}, "<TKL V1.4>A<aaa>XYKat<-CAT->", {"AAA", "#YKat"}},
        {"-cat- with a heading before it", {}, "<TKL V1.4>\nK<-CAT->\nx<-cat->\n", {"#\nK"}},
        {"-cat- with no heading", {}, "<TKL V1.4>\nx<-cat->\n", {"-CAT-"}},
        {"symbol already present keeps its place",
         {"AAA", "BBB"},
         "<TKL V1.4>\nNeu<-CAT->\nB<bbb>\nC<ccc>\nC<CCC>\n",
         {"AAA", "BBB", "#\nNeu", "CCC"}},
        {"last entry without '>'", {}, "<TKL V1.4>\nA<aaa>\nLetzter<  xyz  \n", {"AAA", "XYZ"}},
        {"trailing text without '<'", {}, "<TKL V1.4>\nA<aaa>\nnur Text am Ende\n", {"AAA"}},
        {"Windows-1252 heading", {}, "<TKL V1.4>\xC4pfel & \x80<-CAT->", {"#Äpfel & €"}},
        {"CR LF file",
         {},
         ReadFixture("import/crlf.tkl"),
         {"#\nAutowerte", "519000.FSE", "DTG.ETR", "#Öl & Gas", "XOM.NAS", "CVX"}},
    };
    for (const auto& c : cases) {
        TempProgramDir dir;
        dir.Write("liste.tkl", c.file);
        WatchList w;
        // These take the first places, so a symbol that is imported again must stay where it is:
        // with AAA and BBB here, "<bbb>" adds nothing and "<ccc>" goes behind the new heading.
        for (const QString& s : c.before)
            w.FindOrAddStock(s);
        MessageRecorder messages;
        ConfigFile(w).ImportQuoteList(dir.File("liste.tkl"));
        EXPECT_EQ(EntryTexts(w), c.after) << c.name;
        EXPECT_EQ(messages.Count(), 0) << c.name;
    }
}

TEST(QuoteListImport, RejectedFiles) {
    struct {
        const char* name;
        QByteArray file; // null: no such file
        int message;
    } cases[] = {
        {"missing", QByteArray(), IDS_IMPORT_NOT_OPENED},
        {"empty", "", IDS_WRONG_LIST_FORMAT},
        {"short", "<TKL", IDS_WRONG_LIST_FORMAT},
        {"letter case", "<tkl v1.4>\nA<aaa>\n", IDS_WRONG_LIST_FORMAT},
        {"other version", "<TKL V1.5>\nA<aaa>\n", IDS_WRONG_LIST_FORMAT},
        {"blank before the header", " <TKL V1.4>\nA<aaa>\n", IDS_WRONG_LIST_FORMAT},
    };
    for (const auto& c : cases) {
        TempProgramDir dir;
        // isNull, not isEmpty: the "empty" case is a non-null array of length 0 and must be
        // written as a file of no bytes, which gives a different message from a missing file.
        if (!c.file.isNull())
            dir.Write("liste.tkl", c.file);
        WatchList w;
        // An entry from before the import shows that a rejected file neither clears nor extends
        // the list.
        w.FindOrAddStock("VORHER");
        MessageRecorder messages;
        ConfigFile(w).ImportQuoteList(dir.File("liste.tkl"));
        EXPECT_EQ(EntryTexts(w), QStringList{"VORHER"}) << c.name;
        EXPECT_EQ(messages.Texts(), QStringList{LoadText(c.message)}) << c.name;
    }
    TempProgramDir dir;
    MessageRecorder messages;
    WatchList w;
    ConfigFile(w).ImportQuoteList(dir.Path()); // a directory
    EXPECT_EQ(messages.Texts(), QStringList{LoadText(IDS_IMPORT_NOT_OPENED)});
}

TEST(QuoteListImport, TwiceAddsHeadingsTwiceAndStocksOnce) {
    TempProgramDir dir;
    dir.Write("liste.tkl",
              "<TKL V1.4>\r\nAutowerte<-CAT->\r\nBMW<519000.FSE>\r\nBanken<-CAT->\r\nX<cbk.etr>\r\n");
    MessageRecorder messages;
    WatchList w;
    ConfigFile(w).ImportQuoteList(dir.File("liste.tkl"));
    ConfigFile(w).ImportQuoteList(dir.File("liste.tkl"));
    // The second run appends both headings at the end, while the stocks stay at 1 and 3. Only the
    // first heading starts with a line break, because the one before "Banken" is the character
    // skipped after '>'.
    EXPECT_EQ(EntryTexts(w),
              (QStringList{"#\nAutowerte", "519000.FSE", "#Banken", "CBK.ETR", "#\nAutowerte", "#Banken"}));
    EXPECT_EQ(w.FindOrAddStock("cbk.etr"), 3); // the symbol index knows the imported entries
    EXPECT_EQ(messages.Count(), 0);
}

// The shipped sample: headings and securities by their tickers (German
// exchange, US exchange, no exchange), which the sources of today know, each
// security once.
TEST(QuoteListImport, SampleList) {
    MessageRecorder messages;
    WatchList w;
    ConfigFile(w).ImportQuoteList(BinDir() + "Beispiel.tkl");
    EXPECT_EQ(messages.Count(), 0);
    int headings = 0, wkn = 0, german = 0, us = 0, plain = 0;
    QSet<QString> seen;
    for (const QuoteEntry* e : w.entries) {
        if (e->IsCategory()) {
            ++headings;
            EXPECT_FALSE(e->CategoryName().trimmed().isEmpty());
            continue;
        }
        seen.insert(e->symbol);
        // A security with some other exchange raises none of the counters, but it is still in seen
        // and so in the size check below.
        if (e->GetExchange().isEmpty())
            ++plain;
        else if (e->IsGermanExchange())
            ++(e->HasWknSymbol() ? wkn : german);
        else if (e->IsUsExchange())
            ++us;
    }
    EXPECT_GE(headings, 3);
    EXPECT_EQ(wkn, 0); // the sources of today know no WKNs
    EXPECT_GE(german, 2);
    EXPECT_GE(us, 2);
    EXPECT_GE(plain, 2);
    EXPECT_EQ(seen.size(), w.entries.size() - headings);

    // Each security is written once in the file itself, not merged by the import.
    QString text;
    ASSERT_GT(TextFile::ReadAll(BinDir() + "Beispiel.tkl", text), 0);
    // Each '<' belongs to the header, a heading or a security. With 3 headings and 6 securities
    // there are 10, and 10 - 1 - 3 = 6; a security written twice would make it 7 against 6 in
    // seen.
    EXPECT_EQ(text.count(u'<') - 1 - headings, seen.size());
}
