/*
 * Checks how a quote entry classifies its symbol and how the watch list finds, adds, moves,
 * removes and fills its entries. The first tests use short lists with positions worked out by
 * hand. The later ones compare the list's indexed lookups with PlainList, which finds the same
 * answer by walking the symbols, and compare storing a whole page with storing its records singly.
 * Both sides must get the same edits in the same order, or the positions compared afterwards mean
 * nothing. The random sequences have fixed seeds, so a failing step comes back on the next run.
 */
#include "EntryTexts.h"
#include "TestDirs.h"
#include "model/WatchList.h"
#include "storage/ConfigFile.h"
#include "storage/ConfigStore.h"
#include "text/TextFile.h"
#include "text/TextOps.h"

#include <gtest/gtest.h>
#include <random>

namespace {
// Sets the fields directly and not through a list, so nothing is upper-cased: abc.etr stays in
// lower case.
QuoteEntry Entry(const QString& symbol, qint32 flags = 0) {
    QuoteEntry e;
    e.symbol = symbol;
    e.flags = flags;
    return e;
}

// Gives every slot its own text, a0, a1 and so on, so that a figure landing in the wrong field
// shows. The array must hold SlotCount strings.
QString Slots14(QString* s, const QString& fill) {
    for (int i = 0; i < SlotCount; ++i)
        s[i] = fill + QString::number(i);
    return fill;
}
} // namespace

TEST(QuoteEntry, InitialValues) {
    QuoteEntry e;
    EXPECT_TRUE(e.symbol.isEmpty());
    EXPECT_TRUE(e.Quote().wkn.isEmpty());
    EXPECT_EQ(e.flags, 0);
    EXPECT_EQ(e.reservedNumber1, 0);
    EXPECT_EQ(e.reservedNumber2, 0);
    EXPECT_EQ(e.reservedNumber3, 15);
    // Two separate bits, so either can be set without the other.
    EXPECT_EQ(QuoteEntry::CategoryFlag, 0x4000);
    EXPECT_EQ(QuoteEntry::NoFetchFlag, 0x2000);
}

TEST(QuoteEntry, ExchangeTestsAndServiceSymbol) {
    // The exchange is everything after the first dot: A.B.C gives B.C, while ABC. gives an empty
    // one and counts as US just like MSFT. The service symbol swaps a known code, so 123456.ETR
    // becomes 123456.DE, and drops NAS and NYS. An unknown code, and also the lower-case etr,
    // leaves the symbol as it is.
    struct Case {
        const char* symbol;
        const char* exchange;
        // Neither german nor us need be true: X.PSE has a service code but belongs to neither
        // group. wkn looks only at the part before the dot.
        bool german, us, wkn;
        const char* service;
    } cases[] = {
        {"MSFT", "", false, true, false, "MSFT"},
        {"ABC.", "", false, true, false, "ABC."},
        {"A.B.C", "B.C", false, false, false, "A.B.C"},
        {"123456.ETR", "ETR", true, false, true, "123456.DE"},
        {"ABCD.ETR", "ETR", true, false, false, "ABCD.DE"},
        {"123456.FSE", "FSE", true, false, true, "123456.F"},
        {"123456.FX", "FX", true, false, true, "123456.DE"},
        {"1.STU", "STU", true, false, false, "1.SG"},
        {"X.BER", "BER", true, false, false, "X.BE"},
        {"X.DUS", "DUS", true, false, false, "X.D"},
        {"X.HAM", "HAM", true, false, false, "X.H"},
        {"X.MUN", "MUN", true, false, false, "X.MU"},
        {"X.PSE", "PSE", false, false, false, "X.P"},
        {"X.SSE", "SSE", false, false, false, "X.S"},
        {"X.MSX", "MSX", false, false, false, "X.MCE"},
        {"X.MIX", "MIX", false, false, false, "X.M"},
        {"ABC.NAS", "NAS", false, true, false, "ABC"},
        {"ABC.NYS", "NYS", false, true, false, "ABC"},
        {"ABC.TO", "TO", false, true, false, "ABC.TO"},
        {"123456.F", "F", true, false, true, "123456.F"},
        {"123456.DE", "DE", true, false, true, "123456.DE"},
        {"abc.etr", "etr", false, false, false, "abc.etr"},
        {"12ABCD.FSE", "FSE", true, false, true, "12ABCD.F"},
        {"A12345.FSE", "FSE", true, false, false, "A12345.F"},
        {"000000.FSE", "FSE", true, false, false, "000000.F"},
        {"12345.FSE", "FSE", true, false, false, "12345.F"},
        {"00001A.FSE", "FSE", true, false, true, "00001A.F"},
        {".FSE", "FSE", true, false, false, ".F"},
    };
    for (const Case& c : cases) {
        const QuoteEntry e = Entry(QString::fromUtf8(c.symbol));
        SCOPED_TRACE(c.symbol);
        EXPECT_EQ(e.GetExchange(), QString::fromUtf8(c.exchange));
        EXPECT_EQ(e.IsGermanExchange(), c.german);
        EXPECT_EQ(e.IsUsExchange(), c.us);
        EXPECT_EQ(e.HasWknSymbol(), c.wkn);
        EXPECT_EQ(e.GetServiceSymbol(), QString::fromUtf8(c.service));
    }
}

// A WKN is six characters long and begins with a number other than zero, read as strtol does:
// leading blanks and a sign are accepted, and reading stops at the first character that is no
// digit. So 00001A reads as 1 and passes.
TEST(QuoteEntry, WknReadsLikeStrtol) {
    for (const char* base : {"123456", "12ABCD", "00001A", " 12345", "+12345", "-12345"})
        EXPECT_TRUE(Entry(QString::fromUtf8(base) + ".F").HasWknSymbol()) << base;
    // A12345, 000000, +ABCDE and the six blanks read as zero; the others have the wrong length.
    for (const char* base : {"A12345", "000000", "12345", "1234567", "", "+ABCDE", "      "})
        EXPECT_FALSE(Entry(QString::fromUtf8(base) + ".F").HasWknSymbol()) << base;
}

TEST(QuoteEntry, FlagsSwitchOffBothExchangeTests) {
    // Each flag alone is enough to switch off the exchange tests.
    for (qint32 flag : {QuoteEntry::CategoryFlag, QuoteEntry::NoFetchFlag}) {
        EXPECT_FALSE(Entry("123456.ETR", flag).IsGermanExchange());
        EXPECT_FALSE(Entry("MSFT", flag).IsUsExchange());
        EXPECT_TRUE(Entry("123456.ETR", flag).HasWknSymbol()); // the WKN test ignores flags
    }
    EXPECT_EQ(Entry("-CAT-", QuoteEntry::CategoryFlag).GetServiceSymbol(), "-CAT-");
}

TEST(WatchList, InitialValues) {
    WatchList w;
    EXPECT_EQ(w.displayFlags, 256);
    EXPECT_TRUE(w.notifyWindow.isNull());
    EXPECT_TRUE(w.entries.isEmpty());
    EXPECT_TRUE(w.newsItems.isEmpty());
    EXPECT_TRUE(w.newsName.isEmpty() && w.newsUrl.isEmpty() && w.newsTsd.isEmpty() && w.statusText.isEmpty());
}

TEST(WatchList, FindOrAddStockUpperCasesPerCharacterAndNeverDuplicates) {
    WatchList w;
    EXPECT_EQ(w.FindOrAddStock("ABC.ETR"), 0);
    EXPECT_EQ(w.FindOrAddStock("abc.etr"), 0);
    // Upper-casing goes character by character, so ß stays ß. QString::toUpper would make it SS,
    // and the two spellings tried here would no longer meet in one entry.
    EXPECT_EQ(w.FindOrAddStock(QString::fromUtf8("straße")), 1);
    EXPECT_EQ(w.entries[1]->symbol, QString::fromUtf8("STRAßE"));
    EXPECT_EQ(w.FindOrAddStock(QString::fromUtf8("STRAßE")), 1);
    EXPECT_EQ(w.entries.size(), 2);
    EXPECT_EQ(w.entries[1]->flags, 0);
}

TEST(WatchList, FindOrAddStockWithCategorySymbol) {
    WatchList w;
    w.FindOrAddStock("A");
    EXPECT_EQ(w.FindOrAddStock("-cat-"), 1); // no category yet: a security named -CAT-
    EXPECT_EQ(w.entries[1]->flags, 0);
    WatchList v;
    v.FindOrAddStock("A");
    v.InsertCategory("Autos", -1);
    v.InsertCategory("Banken", -1);
    // The lookup goes by symbol alone, and each heading has the symbol -CAT-. So the first
    // heading, Autos at 1, is returned and nothing is added.
    EXPECT_EQ(v.FindOrAddStock("-Cat-"), 1);
    EXPECT_EQ(v.entries.size(), 3);
}

TEST(WatchList, InsertCategoryBounds) {
    WatchList empty;
    // There is no entry 0 to insert behind, so the heading is appended.
    empty.InsertCategory("Erste", 0);
    EXPECT_EQ(EntryTexts(empty), QStringList({"#Erste"}));

    WatchList w;
    w.FindOrAddStock("A");
    w.FindOrAddStock("B");
    // The index names the entry to insert behind; one outside the list appends. Behind 0 puts the
    // heading between A and B. Then 2 is the last entry, -1 and 99 lie outside, and 6 equals the
    // count at that moment, so all four end up at the end in the order of the calls.
    w.InsertCategory("nach A", 0);
    w.InsertCategory("ans Ende", 2);
    w.InsertCategory("neg", -1);
    w.InsertCategory("zu groß", 99);
    w.InsertCategory("genau count", 6);
    EXPECT_EQ(EntryTexts(w),
              QStringList({"A", "#nach A", "B", "#ans Ende", "#neg", "#zu groß", "#genau count"}));
    EXPECT_EQ(w.entries[1]->symbol, "-CAT-");
    EXPECT_EQ(w.entries[1]->flags, QuoteEntry::CategoryFlag);
    w.InsertCategory(QString::fromUtf8("klein geschrieben ä"), -5);
    EXPECT_EQ(w.entries[7]->CategoryName(), QString::fromUtf8("klein geschrieben ä")); // not upper-cased
}

TEST(WatchList, StoreQuoteFirstMatchByServiceSymbolOrSymbol) {
    WatchList w;
    w.InsertCategory("Kopf", -1);   // 0: symbol -CAT-
    w.FindOrAddStock("123456.F");   // 1: symbol equals the key 123456.F
    w.FindOrAddStock("123456.FSE"); // 2: service symbol 123456.F
    w.FindOrAddStock("MSFT.NAS");   // 3: service symbol MSFT
    w.FindOrAddStock("MSFT");       // 4
    QString s[SlotCount];
    Slots14(s, "a");
    // The key fits entry 1 by its symbol and entry 2 by its service symbol. The earlier position
    // wins, not the kind of match.
    EXPECT_EQ(w.StoreQuote("123456.f", s), 1);
    EXPECT_EQ(w.entries[1]->Quote().name, "a0");
    EXPECT_TRUE(w.entries[2]->Quote().name.isEmpty());
    // Entry 3 matches by service symbol and comes before entry 4, whose own symbol is MSFT.
    EXPECT_EQ(w.StoreQuote("msft", s), 3);
    EXPECT_TRUE(w.entries[4]->Quote().price.isEmpty());
    EXPECT_EQ(w.StoreQuote("-cat-", s), 0); // categories take part with their symbol
    EXPECT_EQ(w.StoreQuote("NIX", s), -1);

    // After an exchange the index follows the new order.
    ASSERT_TRUE(w.ExchangeEntries(1, 2));
    // A new prefix, because the exchanged entries keep their earlier figures: a0 moved to position
    // 2 with 123456.F, and only b0 proves a fresh store.
    Slots14(s, "b");
    EXPECT_EQ(w.StoreQuote("123456.F", s), 1);
    EXPECT_EQ(w.entries[1]->symbol, "123456.FSE");
    EXPECT_EQ(w.entries[1]->Quote().name, "b0");
    // After a removal too.
    w.RemoveEntry(1);
    // With 123456.FSE gone, 123456.F slides from 2 to 1. An index still holding the old position
    // would miss it.
    Slots14(s, "c");
    EXPECT_EQ(w.StoreQuote("123456.F", s), 1);
    EXPECT_EQ(w.entries[1]->symbol, "123456.F");
    EXPECT_EQ(w.entries[1]->Quote().name, "c0");
}

TEST(WatchList, StoreQuoteSlotTableAndEmptySlotsClear) {
    WatchList w;
    w.FindOrAddStock("X");
    QString s[SlotCount];
    Slots14(s, "v");
    w.StoreQuote("X", s);
    // The list holds pointers, and no entry is removed below, so the reference stays good across
    // the second store.
    const QuoteEntry& e = *w.entries[0];
    // Slot 1 has no figure of its own in this table, and the checks after it show that a record
    // changes neither the symbol nor the category name.
    EXPECT_EQ(e.Quote().name, "v0");
    EXPECT_EQ(e.Quote().time, "v2");
    EXPECT_EQ(e.Quote().price, "v3");
    EXPECT_EQ(e.Quote().change, "v4");
    EXPECT_EQ(e.Quote().previousClose, "v5");
    EXPECT_EQ(e.Quote().extraFigure1, "v6");
    EXPECT_EQ(e.Quote().low, "v7");
    EXPECT_EQ(e.Quote().high, "v8");
    EXPECT_EQ(e.Quote().extraFigure2, "v9");
    EXPECT_EQ(e.Quote().extraFigure3, "v10");
    EXPECT_EQ(e.Quote().openPrice, "v11");
    EXPECT_EQ(e.Quote().wkn, "v12");
    EXPECT_EQ(e.symbol, "X");
    EXPECT_TRUE(e.CategoryName().isEmpty());
    // A record replaces the figures as a whole: an empty slot clears its field instead of leaving
    // the old value.
    QString empty[SlotCount];
    w.StoreQuote("x", empty);
    EXPECT_TRUE(e.Quote().name.isEmpty() && e.Quote().price.isEmpty() && e.Quote().wkn.isEmpty());
}

TEST(WatchList, RemoveEntryBoundsAndRemoveAll) {
    WatchList w;
    w.FindOrAddStock("A");
    w.FindOrAddStock("B");
    w.FindOrAddStock("C");
    // Both calls lie just outside the range of 0 to 2 and must change nothing.
    w.RemoveEntry(-1);
    w.RemoveEntry(3);
    EXPECT_EQ(EntryTexts(w), QStringList({"A", "B", "C"}));
    w.RemoveEntry(1);
    EXPECT_EQ(EntryTexts(w), QStringList({"A", "C"}));
    // C has moved from 2 to 1, and the removed B is no longer found, so it is appended anew at 2.
    EXPECT_EQ(w.FindOrAddStock("C"), 1);
    EXPECT_EQ(w.FindOrAddStock("B"), 2);
    // Three entries make 3 one past the last, so nothing is exchanged.
    EXPECT_FALSE(w.ExchangeEntries(0, 3));
    w.AddNewsItem("T", "L");
    // Clearing the entries leaves the news items alone; they have a call of their own.
    w.RemoveAllEntries();
    EXPECT_TRUE(w.entries.isEmpty());
    ASSERT_EQ(w.newsItems.size(), 1);
    EXPECT_EQ(w.newsItems[0]->title, "T");
    EXPECT_EQ(w.newsItems[0]->link, "L");
    w.RemoveAllNewsItems();
    EXPECT_TRUE(w.newsItems.isEmpty());
    // The index has to be emptied with the list, or the old A would still be found.
    EXPECT_EQ(w.FindOrAddStock("a"), 0);
}

TEST(WatchList, AppendedHeadingsKeepTheIndex) {
    // Headings appended between securities must not make later lookups miss
    // or find a wrong position.
    WatchList w;
    for (int i = 0; i < 50; ++i) {
        w.InsertCategory(QString::number(i), -1);
        // Each round adds a heading at 2 * i and a security right behind it, so S7 stands at 15.
        EXPECT_EQ(w.FindOrAddStock(QStringLiteral("S%1").arg(i)), 2 * i + 1);
    }
    // Of fifty headings with the same symbol the first is found.
    EXPECT_EQ(w.FindOrAddStock("-CAT-"), 0);
    EXPECT_EQ(w.FindOrAddStock("s7"), 15);
    // Behind entry 0 means at position 1, so S7 moves from 15 to 16 and S49 from 99 to 100.
    w.InsertCategory("mitten", 0); // an insertion shifts every later position
    EXPECT_EQ(w.FindOrAddStock("s7"), 16);
    QString s[SlotCount];
    s[3] = "9";
    EXPECT_EQ(w.StoreQuote("S49", s), 100);
}

namespace {
// The lookups as the list's rules state them, by walking the list: the
// first entry whose symbol is the upper-cased text, and for a record also
// the first whose service symbol is.
struct PlainList {
    // One symbol per entry in list order, headings as -CAT-.
    QStringList symbols;
    // Compares whole symbols only. The service symbol does not count here, so BMW.F is added even
    // when BMW.FSE is listed.
    qsizetype FindOrAdd(const QString& text) {
        const QString upper = TextOps::ToUpper(text);
        const qsizetype at = symbols.indexOf(upper);
        if (at >= 0)
            return at;
        symbols.append(upper);
        return symbols.size() - 1;
    }
    // Tests both spellings of one entry before going on to the next, so an earlier match by
    // service symbol beats a later one by symbol. The service symbol comes from QuoteEntry itself,
    // so this checks the list's lookup, not the spelling.
    qsizetype Store(const QString& key) const {
        const QString upper = TextOps::ToUpper(key);
        for (qsizetype i = 0; i < symbols.size(); ++i) {
            QuoteEntry e;
            e.symbol = symbols[i];
            if (e.symbol == upper || e.GetServiceSymbol() == upper)
                return i;
        }
        return -1;
    }
};

// Symbols of every kind that the index treats apart: with and without a
// service code, cut to their base, lower case, not Latin-1, longer than the
// slot keeps, longer than the stack's buffer, and one whose head no slot can
// note.
QStringList IndexTestSymbols() {
    // Bases that differ only in case meet in one entry after upper-casing. The empty base gives
    // symbols such as .FSE, and even one empty symbol.
    const QStringList bases = {"BMW",
                               "bmw",
                               "123456",
                               "AAPL",
                               "X",
                               "",
                               "\u00dcBER",
                               "\u00df",
                               "A.B",
                               QString(20, u'Q'),
                               QString(60, u'L'),
                               QStringLiteral("\U0001F600")};
    // Several codes lead to the same service symbol: ETR and DE, FSE and F, MSX and MCE, MIX and
    // M. That makes different entries compete for one key.
    const QStringList exchanges = {"",     ".FSE", ".fse", ".ETR", ".F",   ".DE", ".NYS",
                                   ".NAS", ".SW",  ".MSX", ".MCE", ".MIX", ".M",  ".X.Y"};
    QStringList symbols;
    for (const QString& base : bases)
        for (const QString& exchange : exchanges)
            symbols << base + exchange;
    // The heading's symbol is looked up like any other, so lookups can also land on headings.
    symbols << "-CAT-" << QString(70000, u'H') + ".ETR";
    return symbols;
}
} // namespace

TEST(WatchList, LookupsAgreeWithAPlainSearchThroughRandomEdits) {
    // Each store's price is the step's number, so that a record that lands
    // on another entry than the one found shows in the prices; the editor's
    // copy of an entry written back over it (with figures or without) keeps
    // the entry's figures where the index finds them.
    const QStringList symbols = IndexTestSymbols();
    std::mt19937 random(20261224);
    // Gives 0 to n - 1. n must not be zero, so the cases that pick an entry first check that there
    // is one.
    const auto any = [&](qsizetype n) { return qsizetype(random() % quint32(n)); };
    WatchList w;
    PlainList plain;
    // prices[i] belongs to plain.symbols[i], so each edit below that inserts, removes or moves a
    // symbol has to do the same to its price.
    QStringList prices; // beside plain.symbols
    const auto pricesAgree = [&](int step) {
        for (qsizetype i = 0; i < prices.size(); ++i)
            ASSERT_EQ(w.entries[i]->Quote().price, prices[i]) << step << " " << i;
    };
    QString slots[SlotCount];
    for (int step = 0; step < 6000; ++step) {
        const QString& text = symbols[any(symbols.size())];
        // Cases 0 to 3 edit the list, 4 to 6 look up or add, and 7 to 10 fall to the default and
        // store a record.
        switch (any(11)) {
        case 0: { // a heading anywhere, which shifts every later position
            // Runs from -1 to the size. With five entries 0 to 4 insert behind an entry, while -1
            // and 5 append.
            const qsizetype after = any(plain.symbols.size() + 2) - 1;
            w.InsertCategory("Rubrik", after);
            if (after >= 0 && after < plain.symbols.size()) {
                plain.symbols.insert(after + 1, "-CAT-");
                prices.insert(after + 1, QString());
            } else {
                plain.symbols.append("-CAT-");
                prices.append(QString());
            }
            break;
        }
        case 1:
            if (!plain.symbols.isEmpty()) {
                const qsizetype at = any(plain.symbols.size());
                w.RemoveEntry(at);
                plain.symbols.removeAt(at);
                prices.removeAt(at);
            }
            break;
        case 2:
            if (!plain.symbols.isEmpty()) {
                // a and b may be equal; such an exchange has to leave everything in place.
                const qsizetype a = any(plain.symbols.size()), b = any(plain.symbols.size());
                w.ExchangeEntries(a, b);
                plain.symbols.swapItemsAt(a, b);
                prices.swapItemsAt(a, b);
            }
            break;
        case 3:
            if (!plain.symbols.isEmpty()) {
                const qsizetype at = any(plain.symbols.size());
                QuoteEntry& e = *w.entries[at];
                // Starts without figures and takes over only symbol, flags and category name.
                // Unless the price is set below, the assignment therefore empties the entry's
                // figures.
                QuoteEntry copy;
                copy.symbol = e.symbol;
                copy.flags = e.flags;
                copy.SetCategoryName(e.CategoryName());
                if (any(2))
                    copy.EditQuote().price = QStringLiteral("E%1").arg(step);
                // Writes over the entry in place: its position and symbol stay, so the index has
                // nothing to update, but the price expected there is now the copy's.
                e = copy;
                prices[at] = copy.Quote().price;
                // The next record for it lands in the entry, not in a block it gave up.
                if (any(2) && !e.IsCategory()) {
                    // The letter keeps this price apart from the E of an edited copy and from the
                    // bare step numbers of the default case.
                    slots[PriceSlot] = QStringLiteral("S%1").arg(step);
                    // The record may belong to another entry than the one just written: for BMW.F
                    // at a later position an earlier BMW.FSE comes first.
                    const qsizetype first = plain.Store(e.symbol);
                    ASSERT_EQ(w.StoreQuote(e.symbol, slots), first) << step;
                    prices[first] = slots[PriceSlot];
                    ASSERT_EQ(w.entries[first]->Quote().price, prices[first]) << step;
                }
            }
            break;
        case 4:
        case 5:
        case 6: {
            // Taken before the call, since PlainList grows inside it. Only a symbol that was
            // really added gets an empty price.
            const qsizetype before = plain.symbols.size();
            ASSERT_EQ(w.FindOrAddStock(text), plain.FindOrAdd(text))
                << step << " " << text.left(30).toStdString();
            if (plain.symbols.size() > before)
                prices.append(QString());
            break;
        }
        default: {
            // A record's key: a symbol as it stands or in the services' spelling.
            QuoteEntry e;
            e.symbol = text;
            // The service spelling can lead to an earlier entry than the symbol itself, or to one
            // where the symbol has none.
            const QString key = any(2) ? text : e.GetServiceSymbol();
            slots[PriceSlot] = QString::number(step);
            const qsizetype at = plain.Store(key);
            ASSERT_EQ(w.StoreQuote(key, slots), at) << step << " " << key.left(30).toStdString();
            // An unknown key gives -1 on both sides and must not touch any price.
            if (at >= 0)
                prices[at] = slots[PriceSlot];
        }
        }
        // The size is compared at every step, all the prices only at every 500th.
        ASSERT_EQ(w.entries.size(), plain.symbols.size()) << step;
        if (step % 500 == 0)
            pricesAgree(step);
    }
    for (qsizetype i = 0; i < plain.symbols.size(); ++i)
        ASSERT_EQ(w.entries[i]->symbol, plain.symbols[i]) << i;
    // Covers the steps since the last periodic check.
    pricesAgree(6000);
}

TEST(WatchList, ALoadedListFindsWhatAPlainSearchFinds) {
    // A file with every kind of symbol, many of them twice: the load keeps
    // the first of each, and every lookup afterwards agrees.
    const QStringList symbols = IndexTestSymbols();
    std::mt19937 random(4711);
    TempProgramDir dir;
    QString text = "<TickoraConfig><Stocks>";
    PlainList plain;
    for (int i = 0; i < 3000; ++i) {
        // Headings are appended without a lookup, because they all share one symbol and must not
        // be merged as repeated securities are.
        if (i % 37 == 0) {
            text += "<Category>R</Category>";
            plain.symbols.append("-CAT-");
            continue;
        }
        const QString& symbol = symbols[random() % quint32(symbols.size())];
        text += ConfigStore::Element(u"Stock", symbol);
        // Adds a symbol only the first time, which is the result the load is expected to reach
        // from the same file.
        plain.FindOrAdd(symbol);
    }
    text += "</Stocks><General><NewsName/><NewsURL/><NewsTSD/></General></TickoraConfig>";
    // Fatal, because without a written file the comparison after reading would say nothing.
    ASSERT_GT(TextFile::WriteAll(dir.File("Config.xml"), text), 0);
    WatchList w;
    ConfigFile(w).ReadConfig();
    ASSERT_EQ(w.entries.size(), plain.symbols.size());
    for (qsizetype i = 0; i < plain.symbols.size(); ++i)
        ASSERT_EQ(w.entries[i]->symbol, plain.symbols[i]) << i;
    // Stays empty, as only the returned position matters here.
    QString slots[SlotCount];
    for (const QString& symbol : symbols) {
        QuoteEntry e;
        e.symbol = symbol;
        // Storing comes first, because the add after it can append the key. Both lists grow alike
        // then, so later rounds also look up symbols that were not in the file.
        for (const QString& key : {symbol, e.GetServiceSymbol()}) {
            EXPECT_EQ(w.StoreQuote(key, slots), plain.Store(key)) << key.left(30).toStdString();
            QString copy = key;
            EXPECT_EQ(w.FindOrAddStock(copy), plain.FindOrAdd(copy)) << key.left(30).toStdString();
        }
    }
}

TEST(WatchList, ALongListsTableFindsEveryEntry) {
    // 40,000 entries with a service symbol each: a table of several MiB,
    // which is asked for in huge pages, another way than a small one.
    constexpr int kEntries = 40000;
    WatchList w;
    // Six digits from 100000 on make every symbol distinct, and the lower-case code is stored as
    // FSE.
    for (int i = 0; i < kEntries; ++i)
        ASSERT_EQ(w.FindOrAddStock(QStringLiteral("%1.fse").arg(100000 + i)), i);
    QString slots[SlotCount];
    for (int i = 0; i < kEntries; ++i) {
        ASSERT_EQ(w.FindOrAddStock(QStringLiteral("%1.FSE").arg(100000 + i)), i);
        // The same entry by its service symbol: 100000.FSE has to answer to 100000.f at position
        // 0.
        ASSERT_EQ(w.StoreQuote(QStringLiteral("%1.f").arg(100000 + i), slots), i);
    }
    // 140000 is the first number not added, so a full table still has to report a miss.
    EXPECT_EQ(w.StoreQuote(QStringLiteral("%1.F").arg(100000 + kEntries), slots), -1);
    EXPECT_EQ(w.entries.size(), kEntries);
}

namespace {
struct PageRecord {
    QString key;
    std::array<QString, SlotCount> slots;
};

// In slot order, with empty texts for an entry that has no figures, so two entries can be compared
// in one step.
QStringList StoredFigures(const QuoteEntry& e) {
    const QuoteFigures& q = e.Quote();
    return {q.name, q.time, q.price,        q.change,       q.previousClose, q.extraFigure1,
            q.low,  q.high, q.extraFigure2, q.extraFigure3, q.openPrice,     q.wkn};
}

// A list of every kind of symbol, many twice, with headings between.
void FillMixed(WatchList& w, std::mt19937& random) {
    // Draws one number per security and none for a heading. Two generators in the same state
    // therefore fill two equal lists.
    const QStringList symbols = IndexTestSymbols();
    for (int i = 0; i < 400; ++i) {
        if (i % 23 == 0)
            w.InsertCategory("R", -1);
        else
            w.FindOrAddStock(symbols[random() % quint32(symbols.size())]);
    }
}
} // namespace

TEST(WatchList, APageStoresWhatItsRecordsStoreOneByOne) {
    // Pages shorter and longer than the lookup runs ahead, keys of every
    // kind (lower case, the services' spelling, unknown), and a caller that
    // changes the list in the middle of a page: removing the first entry or
    // putting a heading in front moves every position found ahead.
    const QStringList symbols = IndexTestSymbols();
    // With 0 the callback is never called, and both lists must stay as they were filled.
    for (const int pageSize : {0, 1, 3, 4, 5, 8, 11, 12, 16, 17, 300}) {
        for (const bool changing : {false, true}) {
            std::mt19937 random(quint32(pageSize * 2 + changing));
            WatchList paged, single;
            FillMixed(paged, random);
            // Back to the first seed, so that single gets the same entries as paged. The page is
            // drawn afterwards, once for both.
            random.seed(quint32(pageSize * 2 + changing));
            FillMixed(single, random);
            std::vector<PageRecord> page(static_cast<size_t>(pageSize));
            for (int i = 0; i < pageSize; ++i) {
                QuoteEntry e;
                e.symbol = symbols[random() % quint32(symbols.size())];
                // Four spellings of one symbol. The NIX prefix makes a key that no entry has, so
                // its record is stored nowhere.
                const QString keys[] = {e.symbol, e.GetServiceSymbol(), TextOps::ToLower(e.symbol),
                                        "NIX" + e.symbol};
                page[size_t(i)].key = keys[random() % 4];
                // Record and slot number together, such as 3/7, show a figure taken from the wrong
                // record or the wrong slot.
                for (int s = 0; s < SlotCount; ++s)
                    page[size_t(i)].slots[size_t(s)] = QStringLiteral("%1/%2").arg(i).arg(s);
            }
            // Far enough apart that a change is not mended by the next.
            const auto change = [](WatchList& w, int i) {
                // Depends on the record's number alone, so both lists change at the same points.
                // Of the sizes above only 300 gets as far as 17 and 33; 3 to 17 see just the
                // removal.
                if (i % 40 == 1)
                    w.RemoveEntry(0);
                else if (i % 40 == 17)
                    w.InsertCategory("Neu", -1); // at the end
                else if (i % 40 == 33)
                    w.InsertCategory("Vorn", 0);
            };
            std::vector<qsizetype> pagedIndexes;
            int n = 0;
            paged.StoreQuotes(page, [&](const PageRecord& r, qsizetype index) {
                // The callback must get the page's own records, not copies, and in page order.
                EXPECT_EQ(&r, &page[size_t(n)]);
                // Noted before the change, so it is the position at which the record was stored.
                pagedIndexes.push_back(index);
                if (changing)
                    change(paged, n);
                ++n;
            });
            for (int i = 0; i < pageSize; ++i) {
                const PageRecord& r = page[size_t(i)];
                // Needs one noted index for each record, unknown keys included, which give -1.
                ASSERT_EQ(pagedIndexes[size_t(i)], single.StoreQuote(r.key, r.slots.data()))
                    << pageSize << " " << changing << " " << i << " " << r.key.left(30).toStdString();
                // After the store, as in the callback: a change made at record i counts from
                // record i + 1 on.
                if (changing)
                    change(single, i);
            }
            // Compared before the figures, since the loop below takes for granted that both lists
            // have the same entries.
            ASSERT_EQ(EntryTexts(paged), EntryTexts(single));
            for (qsizetype i = 0; i < single.entries.size(); ++i)
                ASSERT_EQ(StoredFigures(*paged.entries[i]), StoredFigures(*single.entries[i])) << i;
        }
    }
}
