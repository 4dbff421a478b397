// An alert fires on a crossing between two prices the program saw; on which
// side of its mark the last price lay is kept beside the history, so that a
// start of the program does not fire it again. Config.xml is not touched.
#include "MessageRecorder.h"
#include "TestDirs.h"
#include "TestHttpServer.h"

#include "history/AlertSides.h"
#include "storage/ConfigFile.h"
#include "model/WatchList.h"
#include "update/UpdateRuns.h"

#include <QDir>
#include <QMutexLocker>
#include <atomic>
#include <gtest/gtest.h>

namespace {

// Fixture with a local quote server and a temporary program directory. A test stores a price, runs
// an update against the server and looks at the alerts that came of it, so the whole way from
// source file to fired rule is covered.
class AlertSidesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The answer is built at request time from the current price, so a test can change the
        // figure between two runs without touching the server.
        server.Get("/q/.*", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content("{\"price\": " + std::string(price.load()) + "}", "application/json");
        });
        ASSERT_TRUE(server.Start());
        QDir().mkpath(dir.File(QStringLiteral("sources")));
        // The server's address is known once Start has succeeded, so the source file is written
        // after it. Settings.ini then names this source by its file name, local.
        dir.Write(QStringLiteral("sources/local.ini"),
                  "[Source]\nUrl=http://" + server.Authority().toUtf8() +
                      "/q/{symbol}\nFormat=json\n[Fields]\nprice=price\n");
        dir.Write(QStringLiteral("Settings.ini"), "[Services]\nUs=local\n");
    }
    // One run at that price; the rules that fired.
    QStringList RunAt(WatchList& w, const char* p) {
        price = p;
        // The run has ended before the lock is taken. The alerts are read and emptied under one
        // lock, so the next call returns those of its own run and no older ones.
        QuoteUpdateRun(&w);
        QMutexLocker lock(&w.Mutex());
        QStringList fired;
        for (const FiredAlert& a : w.firedAlerts)
            fired.append(PriceAlert::RuleText(a.rule, a.mark));
        w.firedAlerts.clear();
        return fired;
    }
    static QByteArray Config(const QByteArray& attributes) {
        return "<TickoraConfig><Stocks><Stock " + attributes +
               ">XYZ</Stock></Stocks><General><NewsName></NewsName><NewsURL></NewsURL><NewsTSD></NewsTSD>"
               "</General></TickoraConfig>\r\n";
    }

    // The server's handler reads this while the test sets it, hence atomic. It stands before the
    // server because members are destroyed in reverse order: the server goes first and its handler
    // cannot read a dead price.
    std::atomic<const char*> price{"100"};
    TestHttpServer server;
    TempProgramDir dir{true};
    MessageRecorder messages;
};

} // namespace

// Each WatchList stands for one start of the program in the same directory. What a later list
// knows of earlier prices can only have come from the files.
TEST_F(AlertSidesTest, ARestartDoesNotFireAgainWithoutANewCrossing) {
    const QByteArray config = Config("above=\"120\" below=\"80\"");
    dir.Write(QStringLiteral("Config.xml"), config);
    {
        WatchList w;
        ConfigFile(w).LoadConfig();
        EXPECT_EQ(RunAt(w, "121"), QStringList{"above 120"}) << "the first price seen fires when beyond";
        EXPECT_EQ(RunAt(w, "122"), QStringList{});
    }
    // Only the side the last price lay beyond is listed, with its mark: 122 is above 120 but not
    // below 80.
    EXPECT_EQ(dir.Read(QStringLiteral("Alarmstand.tsv")), "XYZ\tabove\t120\n");
    EXPECT_EQ(AlertSides::Path(), dir.File(QStringLiteral("Alarmstand.tsv")));
    {
        WatchList w; // the program started again
        ConfigFile(w).LoadConfig();
        EXPECT_EQ(RunAt(w, "123"), QStringList{}) << "still above: no new crossing";
        // 119 lies between both marks. It fires nothing but ends the stay above 120, which is why
        // 121 can fire again further down.
        EXPECT_EQ(RunAt(w, "119"), QStringList{});
        EXPECT_EQ(RunAt(w, "79"), QStringList{"below 80"});
    }
    {
        WatchList w;
        ConfigFile(w).LoadConfig();
        EXPECT_EQ(RunAt(w, "78"), QStringList{});
        EXPECT_EQ(RunAt(w, "121"), QStringList{"above 120"}) << "a crossing after a restart fires";
        EXPECT_EQ(RunAt(w, "0"), QStringList{}) << "0 is no price";
        EXPECT_EQ(RunAt(w, "-12.5"), QStringList{});
    }
    EXPECT_EQ(dir.Read(QStringLiteral("Config.xml")), config) << "the sides are not kept in Config.xml";

    // A changed mark starts afresh: the first price beyond it fires.
    dir.Write(QStringLiteral("Config.xml"), Config("above=\"121\" below=\"80\""));
    // The mark is part of what is kept. A side stored for 120 says nothing about 121, so 122
    // counts as a first price beyond the mark.
    WatchList w;
    ConfigFile(w).LoadConfig();
    EXPECT_EQ(RunAt(w, "122"), QStringList{"above 121"});
    // 0 and -12.5 were no prices of the source: named as such, twice.
    EXPECT_EQ(messages.Texts(), QStringList(2, "Für diese Wertpapiere kamen keine Kurse:\nXYZ (kein Kurs)"));
}

TEST(AlertSides, TextAndApplyKeepOnlyTheSidesOfTheCurrentMarks) {
    WatchList w;
    StockData data;
    // The marks are above, below and change, in this order.
    data.alerts = {120.0, 80.0, 5.0};
    w.entries[w.FindOrAddStock(QStringLiteral("A.ETR"))]->SetStockData(data);
    w.entries[w.FindOrAddStock(QStringLiteral("B"))]->SetStockData(data);
    // C has no marks, so the line for it in the text below matches nothing and is missing from the
    // text written back.
    w.FindOrAddStock(QStringLiteral("C"));
    // The last two lines lack fields: one has no tabs, the other no mark. They are passed over
    // without disturbing the lines that can be read.
    AlertSides::Apply(w, "A.ETR\tabove\t120\nA.ETR\tchange\t4\nB\tbelow\t80\nB\tchange\t5\nC\tabove\t1\n"
                         "Müll\nA.ETR\tbelow\n");
    EXPECT_TRUE(w.entries[0]->alertState.aboveBeyond);
    EXPECT_FALSE(w.entries[0]->alertState.changeBeyond) << "another mark than the security's";
    EXPECT_FALSE(w.entries[0]->alertState.belowBeyond);
    EXPECT_TRUE(w.entries[1]->alertState.belowBeyond);
    EXPECT_TRUE(w.entries[1]->alertState.changeBeyond);
    EXPECT_EQ(AlertSides::Text(w), "A.ETR\tabove\t120\nB\tbelow\t80\nB\tchange\t5\n");
}
