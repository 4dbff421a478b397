// Faults that the fuzzers and the end-to-end fault runs found, each with the
// input that showed it. A test whose fix belongs to code not yet changed is
// skipped with the fault named; it turns on once the fix is in.
#include "MarketSimulator.h"
#include "MessageRecorder.h"
#include "TestDirs.h"

#include "model/StringTable.h"
#include "net/HttpFetcher.h"
#include "storage/Settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

// A stall on a connection kept alive from an earlier page was reported as a
// connection time-out ("keine Verbindung zu 127.0.0.1 innerhalb von 2
// Sekunden"), though the server had answered and sent half the page: the
// fetcher tells a stall from a connect time-out by CURLINFO_REQUEST_SIZE,
// which reads 0 after curl_easy_perform on a reused connection. (Now timed
// from the last byte that arrived.)
TEST(Regressions, StallOnAKeptAliveConnectionIsAStall) {
    MessageRecorder messages;
    TempProgramDir dir;
    MarketSimulator market({QStringLiteral("--stall-seconds"), QStringLiteral("30")});
    ASSERT_TRUE(market.IsRunning()) << market.StartError().toStdString();
    market.WriteSettings(dir.Path()); // StallTimeoutSeconds=2, ConnectTimeoutSeconds=2
    HttpFetcher fetcher(Settings::Net());
    ASSERT_EQ(
        fetcher.Fetch(QStringLiteral("127.0.0.1"), market.Port(), QStringLiteral("/q?&d=t&s=111111.DE")),
        HttpFetcher::PageRead);
    EXPECT_EQ(
        fetcher.Fetch(QStringLiteral("127.0.0.1"), market.Port(), QStringLiteral("/q?&d=t&s=990002.DE")),
        HttpFetcher::InternetError);
    ASSERT_EQ(messages.Count(), 1);
    EXPECT_EQ(messages.Texts().first().toStdString(),
              (LoadText(IDS_INTERNET_ERROR) +
               QStringLiteral("Zeitüberschreitung: 127.0.0.1 hat 2 Sekunden lang keine Daten geschickt.") +
               Literals::InternetErrorHint)
                  .toStdString());
}

// The simulator sent an answer's head and body in two writes without
// TCP_NODELAY, so on a connection kept alive the body waited for the client's
// delayed acknowledgement: about 40 ms for every page after the first, 13 s
// for the 300 pages of a 3,000-entry update.
TEST(Regressions, SimulatorAnswersAtOnceOnAKeptAliveConnection) {
    MessageRecorder messages;
    TempProgramDir dir;
    MarketSimulator market;
    ASSERT_TRUE(market.IsRunning()) << market.StartError().toStdString();
    market.WriteSettings(dir.Path());
    HttpFetcher fetcher(Settings::Net());
    ASSERT_EQ(
        fetcher.Fetch(QStringLiteral("127.0.0.1"), market.Port(), QStringLiteral("/q?&d=t&s=111111.DE")),
        HttpFetcher::PageRead);
    // With the fault every page on the kept connection waits for the kernel's
    // delayed acknowledgement, at least 40 ms each, however idle the machine.
    // The quickest of ten tells it apart from a busy machine's stalls, which
    // their sum would not.
    auto quickest = std::chrono::steady_clock::duration::max();
    for (int i = 0; i < 10; ++i) {
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(
            fetcher.Fetch(QStringLiteral("127.0.0.1"), market.Port(), QStringLiteral("/q?&d=t&s=111111.DE")),
            HttpFetcher::PageRead);
        quickest = std::min(quickest, std::chrono::steady_clock::now() - start);
    }
    EXPECT_LT(quickest, std::chrono::milliseconds(30));
    EXPECT_EQ(messages.Count(), 0);
}
