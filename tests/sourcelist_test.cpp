// A list of quote sources in [Services]: the next source is asked only for
// what the one before did not deliver (its HTTP errors such as 404 and 429,
// an answer without a price), the figures of a security come from one source,
// the end message names what no source delivered, the source is shown with the
// figures and in --tsv, and a source that failed three runs in a row is asked
// after the others for an hour.
#include "MessageRecorder.h"
#include "TestDirs.h"
#include "TestHttpServer.h"

#include "history/HistoryRecorder.h"
#include "history/PriceHistory.h"
#include "model/StringTable.h"
#include "model/WatchList.h"
#include "update/SourceHealth.h"
#include "update/UpdateRuns.h"

#include <QDir>
#include <QProcess>
#include <atomic>
#include <gtest/gtest.h>

namespace {

// A source answering GET /q/SYMBOL with one JSON record.
QByteArray SourceFile(const QString& name, const TestHttpServer& server, const QString& more = {}) {
    return ("[Source]\r\nName=" + name + "\r\nUrl=" + server.Url(QStringLiteral("/q/{symbol}")) +
            "\r\nSymbol=list\r\nFormat=json\r\nParallel=1\r\n[Fields]\r\nkey=symbol\r\nname=name\r\nprice="
            "price\r\n" +
            more)
        .toUtf8();
}

void Answer(httplib::Response& res, const std::string& symbol, const std::string& name, const char* price) {
    std::string body = "{\"symbol\":\"" + symbol + "\",\"name\":\"" + name + "\"";
    if (price)
        body += std::string(",\"price\":\"") + price + "\"";
    res.set_content(body + "}", "application/json");
}

class SourceListTest : public ::testing::Test {
protected:
    void SetUp() override {
        first.Get("/q/(.*)", [this](const httplib::Request& req, httplib::Response& res) {
            const std::string symbol = req.matches[1];
            if (firstBroken.load() || symbol == "BBB.NAS" || symbol == "EEE.NAS")
                res.status = 404;
            else if (symbol == "CCC.NAS")
                res.status = 429;
            else
                Answer(res, symbol, "Erste " + symbol, symbol == "DDD.NAS" ? nullptr : "1.5");
        });
        second.Get("/q/(.*)", [](const httplib::Request& req, httplib::Response& res) {
            const std::string symbol = req.matches[1];
            if (symbol == "EEE.NAS")
                res.status = 404;
            else
                Answer(res, symbol, "Zweite " + symbol, "2.5");
        });
        ASSERT_TRUE(first.Start());
        ASSERT_TRUE(second.Start());
        QDir().mkpath(dir.File(QStringLiteral("sources")));
        dir.Write(QStringLiteral("sources/first.ini"), SourceFile(QStringLiteral("Erste Quelle"), first));
        dir.Write(QStringLiteral("sources/second.ini"), SourceFile(QStringLiteral("Zweite Quelle"), second));
        dir.Write(QStringLiteral("Settings.ini"),
                  "[Net]\r\nConnectTimeoutSeconds=2\r\nStallTimeoutSeconds=2\r\n[Services]\r\n"
                  "GermanWkn=\r\nGerman=\r\nUs=first,second\r\nOther=\r\n");
        SourceHealth::Instance().Reset();
        SourceHealth::Instance().SetClock([this] { return now.load(); });
    }
    void TearDown() override {
        SourceHealth::Instance().SetClock(nullptr);
        SourceHealth::Instance().Reset();
    }
    const QuoteEntry& Entry(const char* symbol) {
        return *w.entries[w.FindOrAddStock(QString::fromLatin1(symbol))];
    }

    TempProgramDir dir;
    TestHttpServer first, second;
    std::atomic<bool> firstBroken{false};
    std::atomic<qint64> now{1'800'000'000};
    MessageRecorder messages;
    WatchList w;
};

TEST_F(SourceListTest, TheNextSourceTakesWhatTheFirstDidNotDeliver) {
    for (const char* s : {"AAA.NAS", "BBB.NAS", "CCC.NAS", "DDD.NAS", "EEE.NAS"})
        w.FindOrAddStock(QString::fromLatin1(s));
    const RunOutcome outcome = QuoteUpdate(&w);

    // The figures of each security come from one source: the first where it delivered.
    EXPECT_EQ(Entry("AAA.NAS").Quote().price, QStringLiteral("1.50"));
    EXPECT_EQ(Entry("AAA.NAS").Quote().name, QStringLiteral("Erste AAA.NAS"));
    EXPECT_EQ(Entry("AAA.NAS").Quote().source, QStringLiteral("Erste Quelle"));
    for (const char* s : {"BBB.NAS", "CCC.NAS", "DDD.NAS"}) {
        EXPECT_EQ(Entry(s).Quote().price, QStringLiteral("2.50")) << s;
        EXPECT_EQ(Entry(s).Quote().name, QStringLiteral("Zweite ") + QString::fromLatin1(s));
        EXPECT_EQ(Entry(s).Quote().sourceId, QStringLiteral("second")) << s;
    }
    EXPECT_TRUE(Entry("EEE.NAS").Quote().price.isEmpty());
    // The second source was asked only for what the first did not deliver.
    EXPECT_EQ(first.RequestCount(), 5);
    EXPECT_EQ(second.Targets(), QStringList({"/q/BBB.NAS", "/q/CCC.NAS", "/q/DDD.NAS", "/q/EEE.NAS"}));
    // One message at the end, for what no source delivered.
    EXPECT_EQ(messages.Texts(),
              QStringList{"Für diese Wertpapiere kamen keine Kurse:\nEEE.NAS (Status 404)"});
    ASSERT_EQ(outcome.missed.size(), 1);
    EXPECT_EQ(outcome.missed[0].symbol, QStringLiteral("EEE.NAS"));
    EXPECT_EQ(outcome.status, RunOutcome::Status::Finished);
    EXPECT_EQ(w.statusText, LoadText(IDS_UPDATE_FINISHED));

    // The terminal ticker says which source delivered each security.
    dir.Write(QStringLiteral("Config.xml"),
              "<TickoraConfig><Stocks><Stock>AAA.NAS</Stock><Stock>BBB.NAS</Stock>"
              "<Stock>EEE.NAS</Stock></Stocks></TickoraConfig>\r\n");
    QProcess tool;
    tool.start(BinDir() + QStringLiteral("tickora-update"),
               {QStringLiteral("--dir"), dir.Path(), QStringLiteral("--tsv")});
    ASSERT_TRUE(tool.waitForFinished(30000));
    const QStringList lines = QString::fromUtf8(tool.readAllStandardOutput()).split(QLatin1Char('\n'));
    EXPECT_EQ(tool.exitCode(), 0) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("source\tAAA.NAS\tfirst")));
    EXPECT_TRUE(lines.contains(QStringLiteral("source\tBBB.NAS\tsecond")));
    EXPECT_FALSE(lines.contains(QStringLiteral("source\tEEE.NAS\tsecond")));
}

TEST_F(SourceListTest, ASourceThatFailedThreeRunsInARowIsAskedSecondForAnHour) {
    w.FindOrAddStock(QStringLiteral("AAA.NAS"));
    firstBroken = true;
    for (int run = 1; run <= 3; ++run) {
        first.ClearRequests();
        QuoteUpdate(&w);
        EXPECT_EQ(first.RequestCount(), 1) << "run " << run;
        EXPECT_EQ(Entry("AAA.NAS").Quote().sourceId, QStringLiteral("second"));
    }
    EXPECT_TRUE(SourceHealth::Instance().Demoted(QStringLiteral("first")));
    // Now the second source comes first, and delivers: the first is not asked.
    first.ClearRequests();
    QuoteUpdate(&w);
    EXPECT_EQ(first.RequestCount(), 0);
    EXPECT_EQ(messages.Count(), 0) << messages.Texts().join(QLatin1Char('|')).toStdString();

    // An hour later the first one is asked first again; it works again and keeps its place.
    now += SourceHealth::DemotedSeconds;
    firstBroken = false;
    first.ClearRequests();
    second.ClearRequests();
    QuoteUpdate(&w);
    EXPECT_EQ(first.RequestCount(), 1);
    EXPECT_EQ(second.RequestCount(), 0);
    EXPECT_EQ(Entry("AAA.NAS").Quote().sourceId, QStringLiteral("first"));
    EXPECT_FALSE(SourceHealth::Instance().Demoted(QStringLiteral("first")));
}

TEST_F(SourceListTest, ASourceNamingNoCurrencyKeepsTheOneAnEarlierSourceTold) {
    dir.Write(
        QStringLiteral("sources/first.ini"),
        SourceFile(QStringLiteral("Erste Quelle"), first, QStringLiteral("[Convert]\r\nCurrency=USD\r\n")));
    w.FindOrAddStock(QStringLiteral("AAA.NAS"));
    QuoteUpdate(&w);
    EXPECT_EQ(Entry("AAA.NAS").Quote().currency, QStringLiteral("USD"));

    // The first fails; the second names none: dollars do not turn into the depot's euros.
    firstBroken = true;
    QuoteUpdate(&w);
    EXPECT_EQ(Entry("AAA.NAS").Quote().sourceId, QStringLiteral("second"));
    EXPECT_EQ(Entry("AAA.NAS").Quote().price, QStringLiteral("2.50"));
    EXPECT_EQ(Entry("AAA.NAS").Quote().currency, QStringLiteral("USD"));
}

TEST_F(SourceListTest, ANewSessionKnowsTheCurrencyTheHistoryKept) {
    PriceHistory history(HistoryRecorder::HistoryPath());
    HistoryQuote kept;
    kept.symbol = QStringLiteral("AAA.NAS");
    kept.time = 1'700'000'000;
    kept.price = 1.5;
    kept.currency = QStringLiteral("USD");
    ASSERT_EQ(history.Append({kept}, kept.time), PriceHistory::Result::Written)
        << history.ErrorText().toStdString();

    // This session only the second source delivers, and it names no currency.
    firstBroken = true;
    w.FindOrAddStock(QStringLiteral("AAA.NAS"));
    w.FindOrAddStock(QStringLiteral("BBB.NAS"));
    QuoteUpdate(&w);
    EXPECT_EQ(Entry("AAA.NAS").Quote().sourceId, QStringLiteral("second"));
    EXPECT_EQ(Entry("AAA.NAS").Quote().currency, QStringLiteral("USD"));
    EXPECT_EQ(Entry("BBB.NAS").Quote().currency, QString()) << "no source and no history told it";
}

} // namespace
