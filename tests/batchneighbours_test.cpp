// A service that answers a whole batch with an error status for one symbol
// it cannot serve (the simulator's WKN 990404 gets a 404 for the request) once
// greyed every security of that batch as failed. The others are asked again
// one by one: only the bad one is named, the good ones get their figures.
#include "MarketSimulator.h"
#include "MessageRecorder.h"
#include "TestDirs.h"

#include "model/WatchList.h"
#include "update/UpdateRuns.h"

#include <gtest/gtest.h>

TEST(BatchNeighbours, OneBadWknGreysOnlyItself) {
    QTemporaryDir logDir;
    const QString log = logDir.filePath(QStringLiteral("log"));
    MarketSimulator market({QStringLiteral("--log"), log});
    ASSERT_TRUE(market.IsRunning()) << market.StartError().toStdString();
    TempProgramDir dir(true);
    market.WriteSettings(dir.Path());
    MessageRecorder messages;
    WatchList w;
    const QStringList good = {"111111.ETR", "222222.ETR", "333333.ETR", "444444.ETR"};
    for (const QString& s : {good[0], QStringLiteral("990404.ETR"), good[1], good[2], good[3]})
        w.FindOrAddStock(s);
    const RunOutcome outcome = QuoteUpdate(&w);

    ASSERT_EQ(outcome.missed.size(), 1);
    EXPECT_EQ(outcome.missed[0].symbol, "990404.ETR");
    EXPECT_EQ(outcome.missed[0].reason, "Der Kursdienst antwortete mit dem Status 404.");
    for (const QuoteEntry* e : w.entries)
        EXPECT_EQ(e->Quote().price.isEmpty(), !good.contains(e->symbol)) << e->symbol.toStdString();
    EXPECT_EQ(outcome.status, RunOutcome::Status::Finished);
    EXPECT_EQ(messages.Count(), 1) << "the batch's 404, told once";
    // The batch, then each of its five alone.
    const QStringList requests = MarketSimulator::LoggedRequests(log);
    ASSERT_EQ(requests.size(), 6) << requests.join('\n').toStdString();
    EXPECT_TRUE(requests[0].contains("111111.DE+990404.DE+222222.DE")) << requests[0].toStdString();
    EXPECT_TRUE(requests[2].endsWith("s=990404.DE")) << requests[2].toStdString();
}
