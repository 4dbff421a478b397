// What the user keeps about a security beyond its symbol: holdings, alert
// marks, their crossings, and how Config.xml carries them.
#include "EntryTexts.h"
#include "MessageRecorder.h"
#include "TestDirs.h"
#include "model/Holdings.h"
#include "model/PriceAlert.h"
#include "model/WatchList.h"
#include "storage/ConfigFile.h"
#include "update/RefreshSchedule.h"

#include <gtest/gtest.h>

namespace {
// Puts the Stock and Category elements into a whole Config.xml. The three news values are
// non-empty so that a round trip also shows them kept, and the closing CRLF counts in the byte
// comparisons.
QByteArray Wrap(const QByteArray& stocks) {
    return "<TickoraConfig><Stocks>" + stocks +
           "</Stocks><General><NewsName>N</NewsName><NewsURL>U</NewsURL><NewsTSD>T</NewsTSD></General>"
           "</TickoraConfig>\r\n";
}

// Turns fired rules into the short names used in the tables below. RuleText gives a word and a
// mark, such as "above 0" here, and the part before the first space is kept, so the mark passed
// does not matter.
QStringList Names(const QList<AlertRule>& rules) {
    QStringList names;
    for (AlertRule r : rules)
        names << PriceAlert::RuleText(r, 0).section(' ', 0, 0);
    return names;
}
} // namespace

TEST(StockData, ConfigWithoutDataStaysByteForByte) {
    // The file as the handheld wrote it: read and written again, not one byte moves.
    const QByteArray file = Wrap("<Category>Autos</Category><Stock>714300.FSE</Stock><Stock>MSFT</Stock>");
    TempProgramDir dir;
    dir.Write("Config.xml", file);
    MessageRecorder messages;
    WatchList w;
    ConfigFile(w).LoadConfig();
    // Without attributes in the file no entry may report data, else the save below would have
    // something to add to the Stock elements.
    for (const QuoteEntry* e : w.entries)
        EXPECT_FALSE(e->GetStockData().Any());
    EXPECT_TRUE(ConfigFile(w).SaveConfig());
    EXPECT_EQ(dir.Read("Config.xml"), file);
    EXPECT_EQ(messages.Count(), 0);
}

TEST(StockData, AttributesRoundTripByteForByte) {
    TempProgramDir dir;
    MessageRecorder messages;
    WatchList w;
    // The heading goes in first and takes index 0, which is why the securities read back further
    // down are at 1 to 4.
    w.InsertCategory("Depot", -1);
    StockData full;
    full.quantity = 12.5;
    full.buyPrice = 98.76;
    // The marks stand in the order above, below, percent, as the attributes above="120" below="80"
    // pct="5" in the expected text show.
    full.alerts = {120.0, 80.0, 5.0};
    w.entries[w.FindOrAddStock("714300.FSE")]->SetStockData(full);
    StockData alertOnly;
    // Just one mark is set: fields without a value must leave no attribute behind, so MSFT is
    // written with below alone.
    alertOnly.alerts.below = 0.125;
    w.entries[w.FindOrAddStock("MSFT")]->SetStockData(alertOnly);
    StockData big;
    big.quantity = 1000000;
    big.buyPrice = -0.5; // a short position's data are kept as given
    w.entries[w.FindOrAddStock("BIG.ETR")]->SetStockData(big);
    w.FindOrAddStock("PLAIN");
    ASSERT_TRUE(ConfigFile(w).SaveConfig());
    const QByteArray written = dir.Read("Config.xml");
    // A new WatchList has no news settings, so the three elements are written empty and the values
    // that Wrap puts in are taken out of the expectation. Numbers appear in their shortest form:
    // 120.0 as "120", and 1000000 without an exponent.
    EXPECT_EQ(written,
              Wrap("<Category>Depot</Category>"
                   "<Stock qty=\"12.5\" buy=\"98.76\" above=\"120\" below=\"80\" pct=\"5\">714300.FSE</Stock>"
                   "<Stock below=\"0.125\">MSFT</Stock>"
                   "<Stock qty=\"1000000\" buy=\"-0.5\">BIG.ETR</Stock>"
                   "<Stock>PLAIN</Stock>")
                  .replace("<NewsName>N</NewsName><NewsURL>U</NewsURL><NewsTSD>T</NewsTSD>",
                           "<NewsName></NewsName><NewsURL></NewsURL><NewsTSD></NewsTSD>"));

    // A second, empty list makes sure that the values come from the file and not from the objects
    // set up above. Saving it again must give the same bytes, so loading and writing are exact
    // inverses for such data.
    WatchList back;
    ConfigFile(back).LoadConfig();
    EXPECT_EQ(EntryTexts(back), (QStringList{"#Depot", "714300.FSE", "MSFT", "BIG.ETR", "PLAIN"}));
    EXPECT_EQ(back.entries[1]->GetStockData(), full);
    EXPECT_EQ(back.entries[2]->GetStockData(), alertOnly);
    EXPECT_EQ(back.entries[3]->GetStockData(), big);
    EXPECT_FALSE(back.entries[4]->GetStockData().Any());
    ASSERT_TRUE(ConfigFile(back).SaveConfig());
    EXPECT_EQ(dir.Read("Config.xml"), written);
    EXPECT_EQ(messages.Count(), 0);
}

// An attribute that does not read (no number, or a mark no price can cross)
// counts for nothing, is told once at load naming the security and the
// attribute, and stays in the file as written until the security gets new data.
TEST(StockData, UnreadableAttributesAreToldOnceAndKeptUntilChanged) {
    TempProgramDir dir;
    // One case per attribute: no number, a decimal comma, a number too large for a double, blanks
    // around a good number, and NaN. The unknown attribute "other" is neither reported nor written
    // back.
    const QByteArray a = "<Stock qty=\"abc\" buy=\"1,5\" above=\"1e309\" below=\" 7.25 \" pct=\"NaN\" "
                         "other=\"x\">A.ETR</Stock>";
    const QByteArray b = "<Stock below=\"-5\" pct=\"0\">B.ETR</Stock>";
    // pct stands before above here, and above holds escaped characters. The message shows them
    // decoded, as a&"b, and the save has to escape them again.
    const QByteArray c = "<Stock qty=\"2\" pct=\"100\" above=\"a&amp;&quot;b\">C.ETR</Stock>";
    // "a.etr" differs from A.ETR in case alone, so it adds no entry, and its qty of 9 does not
    // replace A's unreadable one. The qty on the Category is ignored without a message.
    dir.Write("Config.xml",
              Wrap(a + b + c + "<Stock qty=\"9\">a.etr</Stock><Category qty=\"3\">K</Category>"));
    MessageRecorder messages;
    WatchList w;
    ConfigFile(w).LoadConfig();
    ASSERT_EQ(EntryTexts(w), (QStringList{"A.ETR", "B.ETR", "C.ETR", "#K"}));
    StockData expected;
    expected.buyPrice = 1.5; // a decimal comma is taken
    expected.alerts.below = 7.25;
    // Unread attributes are kept as name and text beside the values that could be read, and take
    // part in the comparison of two StockData.
    expected.unread = {{"qty", "abc"}, {"above", "1e309"}, {"pct", "NaN"}};
    EXPECT_EQ(w.entries[0]->GetStockData(), expected);
    // -5 and 0 are numbers, but no price can cross them, so they must not become marks that are
    // set.
    EXPECT_FALSE(w.entries[1]->GetStockData().alerts.Any());
    EXPECT_FALSE(w.entries[3]->GetStockData().Any());
    // All findings come in one message, by entry and then in the order qty, buy, above, below,
    // pct. That is why C's above is listed before its pct although the file has them the other way
    // round.
    EXPECT_EQ(messages.Texts(),
              QStringList{
                  "Diese Angaben in Config.xml lassen sich nicht lesen und gelten nicht. Sie bleiben in der "
                  "Datei, bis die Angaben des Wertpapiers geändert werden:\n"
                  "A.ETR: qty=„abc“ (keine Zahl)\n"
                  "A.ETR: above=„1e309“ (keine Zahl)\n"
                  "A.ETR: pct=„NaN“ (keine Zahl)\n"
                  "B.ETR: below=„-5“ (muss eine Zahl über 0 sein)\n"
                  "B.ETR: pct=„0“ (muss eine Zahl über 0 sein)\n"
                  "C.ETR: above=„a&\"b“ (keine Zahl)\n"
                  "C.ETR: pct=„100“ (muss eine Zahl über 0 und unter 100 sein)"});

    // Saved: the unread attributes as they were, the others as numbers, in the usual order.
    ASSERT_TRUE(ConfigFile(w).SaveConfig());
    // What could be read is written as a plain number: "1,5" becomes 1.5 and " 7.25 " loses its
    // blanks. What could not be read goes back with its old text.
    const QByteArray aSaved =
        "<Stock qty=\"abc\" buy=\"1.5\" above=\"1e309\" below=\"7.25\" pct=\"NaN\">A.ETR</Stock>";
    const QByteArray cSaved = "<Stock qty=\"2\" above=\"a&amp;&quot;b\" pct=\"100\">C.ETR</Stock>";
    const QByteArray category = "<Category>K</Category>";
    QByteArray saved = dir.Read("Config.xml");
    // The four elements are searched for as one unbroken string, which also proves that the
    // duplicate a.etr left no element of its own.
    EXPECT_TRUE(saved.contains(aSaved + b + cSaved + category)) << saved.toStdString();

    // The user changes A: its unread attributes go; B's and C's stay.
    StockData changed;
    // A fresh StockData has an empty unread list, so setting it drops A's old texts together with
    // its buy price and lower mark.
    changed.quantity = 3;
    w.entries[0]->SetStockData(changed);
    ASSERT_TRUE(ConfigFile(w).SaveConfig());
    saved = dir.Read("Config.xml");
    EXPECT_TRUE(saved.contains("<Stock qty=\"3\">A.ETR</Stock>" + b + cSaved)) << saved.toStdString();
    // Still the one message from the load: neither saving nor changing the data reports the unread
    // attributes again.
    EXPECT_EQ(messages.Count(), 1);
}

TEST(StockData, AlertCrossings) {
    // Each row is one run's price (change and previous close beside it) and
    // the rules that fire then; the state carries on from row to row.
    struct Step {
        // The figures are passed as text, the way a quote holds them. An empty string means that
        // the run brought no such figure.
        const char* price;
        const char* change;
        const char* previous;
        QStringList fired;
    };
    // A mark is reached at equality and fires once until the price has gone back. With above at
    // 120, 119.99 is silent, 120 fires, 125 is silent, 119 arms it again and 121 fires. The
    // percentage is the change over the previous close, which is price minus change if not given:
    // 111 with change 11 gives 100, so 11 % passes a mark of 10. A run without change and previous
    // close leaves the percent state alone, so the 112 after the 50 stays silent.
    const struct {
        const char* name;
        AlertMarks marks;
        std::vector<Step> steps;
    } cases[] = {
        {"from below across the upper mark, once, and again after going back",
         {120.0, {}, {}},
         {{"110", "", "", {}},
          {"119.99", "", "", {}},
          {"120", "", "", {"above"}},
          {"125", "", "", {}},
          {"119", "", "", {}},
          {"121", "", "", {"above"}}}},
        {"from above across the lower mark",
         {{}, 80.0, {}},
         {{"95", "", "", {}},
          {"80.01", "", "", {}},
          {"79.5", "", "", {"below"}},
          {"70", "", "", {}},
          {"81", "", "", {}},
          {"80", "", "", {"below"}}}},
        {"the first price already beyond fires",
         {100.0, 50.0, {}},
         {{"150", "", "", {"above"}}, {"151", "", "", {}}}},
        {"a price that does not read as a number fires nothing and keeps the state",
         {100.0, {}, {}},
         {{"n/a", "", "", {}},
          {"", "", "", {}},
          {"105", "", "", {"above"}},
          {"N/A", "", "", {}},
          {"106", "", "", {}},
          {"1.234,5", "", "", {}},
          {"90", "", "", {}},
          {"101", "", "", {"above"}}}},
        {"change in percent of the previous close, both ways",
         {{}, {}, 5.0},
         {{"104", "4", "100", {}},
          {"105", "5", "100", {"change"}},
          {"106", "6", "100", {}},
          {"100", "0", "100", {}},
          {"94", "-6", "100", {"change"}}}},
        {"without a previous close the change gives it",
         {{}, {}, 10.0},
         {{"109", "9", "", {}}, {"111", "11", "", {"change"}}, {"50", "", "", {}}, {"112", "12", "", {}}}},
        {"all three at once", {100.0, 110.0, 1.0}, {{"105", "5", "100", {"above", "below", "change"}}}},
        {"a price of 0 or below is none: it fires nothing and keeps the state",
         {{}, 80.0, 5.0},
         {{"0", "-100", "100", {}},
          {"-12.5", "", "100", {}},
          {"90", "-10", "100", {"change"}},
          {"0.00", "", "", {}},
          {"79", "", "", {"below"}}}},
    };
    for (const auto& c : cases) {
        // Each case starts with a fresh state. Moving this into the inner loop would make every
        // step a first price, and a price that stays beyond its mark would fire each time.
        AlertState state;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            EXPECT_EQ(Names(PriceAlert::Check(c.marks, state, s.price, s.change, s.previous)), s.fired)
                << c.name << ", step " << i << " (" << s.price << ")";
        }
    }
}

TEST(StockData, RunsCollectFiredAlertsAndRingTheBell) {
    WatchList w;
    const qsizetype i = w.FindOrAddStock("714300.FSE");
    StockData data;
    data.alerts.above = 120;
    w.entries[i]->SetStockData(data);
    // Of the 14 fields of a record, 0 comes back as the name and 3 as the price in the fired
    // alert. Those not listed are empty strings.
    const QString low[14] = {"Auto AG", "", "12:00", "110.5"};
    const QString high[14] = {"Auto AG", "", "12:05", "121.25"};
    // The record comes as 714300.F, yet it belongs to the entry 714300.FSE. StoreQuote returns the
    // index of that entry, or -1, and CheckAlerts works on the quote just stored, so the order of
    // the two matters.
    w.CheckAlerts(w.StoreQuote("714300.F", low));
    EXPECT_TRUE(w.firedAlerts.isEmpty());
    EXPECT_FALSE(w.entries[i]->alertBell);
    w.CheckAlerts(w.StoreQuote("714300.F", high));
    ASSERT_EQ(w.firedAlerts.size(), 1);
    EXPECT_EQ(w.firedAlerts[0].symbol, "714300.FSE");
    EXPECT_EQ(w.firedAlerts[0].name, "Auto AG");
    EXPECT_EQ(w.firedAlerts[0].price, "121.25");
    EXPECT_EQ(PriceAlert::RuleText(w.firedAlerts[0].rule, w.firedAlerts[0].mark), "above 120");
    EXPECT_TRUE(w.entries[i]->alertBell);
    w.CheckAlerts(-1); // a record that matched no entry
    EXPECT_EQ(w.firedAlerts.size(), 1);

    // New marks start afresh: a price already beyond the new mark fires at the next run.
    data.alerts.above = 121;
    // SetStockData has to forget that the upper mark had fired. Otherwise the same 121.25, beyond
    // 120 and 121 alike, would stay silent in the next run.
    w.entries[i]->SetStockData(data);
    w.CheckAlerts(w.StoreQuote("714300.F", high));
    // Fired alerts add up over the runs; a new check does not empty the list.
    EXPECT_EQ(w.firedAlerts.size(), 2);
}

TEST(StockData, HoldingsArithmetic) {
    const HoldingFigures f = Holdings::Of(12.5, 100.0, "110.4");
    // All three must be present before they are dereferenced below. 12.5 at 110.4 is worth 1380
    // and cost 1250, so the gain is 130, or 10.4 % of the cost.
    ASSERT_TRUE(f.value && f.gain && f.cost);
    EXPECT_DOUBLE_EQ(*f.value, 1380);
    EXPECT_DOUBLE_EQ(*f.gain, 130);
    EXPECT_DOUBLE_EQ(*f.cost, 1250);
    EXPECT_DOUBLE_EQ(*f.GainPercent(), 10.4);

    EXPECT_FALSE(Holdings::Of({}, 100.0, "110").value);       // no quantity
    EXPECT_FALSE(Holdings::Of(3.0, 100.0, "").value);         // no price yet
    EXPECT_FALSE(Holdings::Of(3.0, 100.0, "n/a").value);      // a price that is no number
    const HoldingFigures noBuy = Holdings::Of(3.0, {}, "10"); // value, but no gain
    EXPECT_DOUBLE_EQ(*noBuy.value, 30);
    EXPECT_FALSE(noBuy.gain);
    EXPECT_FALSE(Holdings::Of(3.0, 0.0, "10").GainPercent()); // bought for nothing: no percent

    Holdings::Totals totals;
    totals.Add(Holdings::Of(100, 100.0, "111.1")); // 11.110 worth, +1.110
    totals.Add(Holdings::Of(10, 123.5, "123.5"));  // 1.235, ±0
    totals.Add(Holdings::Of(0.5, {}, "0.02"));     // 0,01 worth, no gain
    totals.Add(Holdings::Of({}, {}, "5"));         // nothing held
    // A holding without a buy price counts as valued but not as gained, and one without a quantity
    // counts as neither.
    EXPECT_EQ(totals.valued, 3);
    EXPECT_EQ(totals.gained, 2);
    // The value is 11110 + 1235 + 0.01. The percentage is taken over the cost of the two holdings
    // with a buy price: 1110 / 11235 is 9.88 %, shown as 9,9.
    EXPECT_EQ(Holdings::DepotLine(totals), "Depot: 12.345,01 · +1.110,00 (+9,9 %)");
    EXPECT_EQ(Holdings::DepotLine({}), "");
    // With a value but no known gain the line ends after the value instead of showing a gain of
    // zero.
    Holdings::Totals valueOnly;
    valueOnly.Add(noBuy);
    EXPECT_EQ(Holdings::DepotLine(valueOnly), "Depot: 30,00");
}

TEST(StockData, GermanFormatting) {
    EXPECT_EQ(Holdings::GermanAmount(12345.674), "12.345,67");
    EXPECT_EQ(Holdings::GermanAmount(1234567.006), "1.234.567,01");
    // An amount that rounds to zero loses its minus sign. GermanSigned goes further and gives such
    // a zero a plus, as with -0.004 below.
    EXPECT_EQ(Holdings::GermanAmount(-0.001), "0,00");
    EXPECT_EQ(Holdings::GermanSigned(1234.56), "+1.234,56");
    EXPECT_EQ(Holdings::GermanSigned(-1234.56), "-1.234,56");
    EXPECT_EQ(Holdings::GermanSigned(-0.004), "+0,00");
    EXPECT_EQ(Holdings::GermanPercent(11.14), "+11,1 %");
    EXPECT_EQ(Holdings::GermanPercent(-0.75), "-0,8 %");
    EXPECT_EQ(Holdings::GainText(1234.56, 11.1), "+1.234,56 (+11,1 %)");
    EXPECT_EQ(Holdings::GainText(-5, std::nullopt), "-5,00");
    // GermanNumber pads nothing: it shows the decimals the value has, unlike the fixed two of
    // GermanAmount.
    EXPECT_EQ(Holdings::GermanNumber(120), "120");
    EXPECT_EQ(Holdings::GermanNumber(1234.5), "1.234,5");
    // Prices of ours with two decimals, a penny price with the digits it has.
    struct Price {
        double value;
        const char* text;
    };
    // Prices get at least two and at most four decimals: 101.5 is filled up, 1234.567 keeps three,
    // 0.123456 is rounded to 0,1235. A value that vanishes at four decimals shows all four zeros
    // and no sign.
    for (const Price& p :
         {Price{101.5, "101,50"}, Price{108, "108,00"}, Price{1234.567, "1.234,567"}, Price{0.0053, "0,0053"},
          Price{0.123456, "0,1235"}, Price{-0.001, "-0,001"}, Price{-0.00001, "0,0000"}})
        EXPECT_EQ(Holdings::GermanPrice(p.value), p.text) << p.value;
    // The text forms read a comma as the thousands separator and a point as the decimal one, then
    // swap them for display. Text that is no number passes through unchanged.
    EXPECT_EQ(Holdings::GermanPriceText("1,234.5"), "1.234,50");
    EXPECT_EQ(Holdings::GermanPriceText("n/a"), "n/a");
    EXPECT_EQ(Holdings::GermanChangeText("-0.30"), "-0,30");
    EXPECT_EQ(Holdings::GermanChangeText("0.00"), "+0,00");
    EXPECT_EQ(Holdings::GermanFixed(-0.004, 2), "0,00");
    // RuleLabel is the German wording with the mark formatted as a price, while RuleText gives the
    // plain form with a decimal point. A percent mark is not padded to two decimals.
    EXPECT_EQ(PriceAlert::RuleLabel(AlertRule::Above, 120), "Alarm über 120,00");
    EXPECT_EQ(PriceAlert::RuleLabel(AlertRule::Below, 80.5), "Alarm unter 80,50");
    EXPECT_EQ(PriceAlert::RuleLabel(AlertRule::Change, 5), "Alarm bei ±5 %");
    EXPECT_EQ(PriceAlert::RuleText(AlertRule::Change, 2.5), "change 2.5");
}

TEST(RefreshSchedule, BacksOffAfterInternetErrorsUpToAnHour) {
    RefreshSchedule s;
    // A new schedule is off, and its wait of 0 stays 0 even after an error, as there is no
    // interval to double.
    EXPECT_FALSE(s.IsOn());
    EXPECT_EQ(s.NextWaitSeconds(true), 0);
    s.SetIntervalSeconds(300);
    EXPECT_EQ(s.NextWaitSeconds(false), 300);
    // Each error in a row doubles the wait from 300 on. The fourth would give 4800 and is held at
    // 3600.
    const int errors[] = {600, 1200, 2400, 3600, 3600};
    for (int expected : errors)
        EXPECT_EQ(s.NextWaitSeconds(true), expected);
    // One run without an error brings the normal interval back, and the next error starts again at
    // twice the interval.
    EXPECT_EQ(s.NextWaitSeconds(false), 300);
    EXPECT_EQ(s.NextWaitSeconds(true), 600);
    s.SetIntervalSeconds(3600); // an hour already: an error cannot make it longer
    EXPECT_EQ(s.NextWaitSeconds(true), 3600);
    s.SetIntervalSeconds(1);
    // Setting an interval also forgets earlier errors: the first wait after it is 2, twice the new
    // interval, despite the error just before.
    EXPECT_EQ(s.NextWaitSeconds(true), 2);
    EXPECT_EQ(s.NextWaitSeconds(true), 4);
}
