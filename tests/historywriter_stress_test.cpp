// The price history's writer thread under load: quote runs on several
// threads hand their figures over while others read the file and the
// recorder's note, the upkeep merging and copying back in small steps
// meanwhile. Every point arrives, and a reader never fails nor sees points
// go away.
#include "TestDirs.h"

#include "history/HistoryRecorder.h"
#include "history/PriceHistory.h"
#include "history/RecentPrices.h"

#include <QDateTime>
#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>
#include <vector>

namespace {

// Three runners of 30 runs with 20 securities each hand over 3 * 30 * 20 = 1800 points.
constexpr int Runners = 3;
constexpr int Runs = 30;
constexpr int Securities = 20;
const qint64 Noon = QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC).toSecsSinceEpoch();

// The runner's number is part of the symbol, so no two runners write the same security. Readers 0
// and 1 ask for R0S3 and R1S3, which runners 0 and 1 fill.
QString SymbolOf(int runner, int i) {
    return QStringLiteral("R%1S%2").arg(runner).arg(i);
}

} // namespace

TEST(HistoryWriterStress, RunsFromSeveralThreadsWhileOthersReadAllArrive) {
    TempProgramDir dir;
    const QString path = dir.File(PriceHistory::FileName());
    auto recorder = std::make_unique<HistoryRecorder>();
    recorder->SetUpkeepRows(100, 7); // batches and steps all along
    std::atomic<int> notes{0};
    recorder->SetNoteListener(&notes, [&notes] { ++notes; });

    std::atomic<bool> done{false};
    std::atomic<int> readFailures{0}, shrunk{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 2; ++r) {
        readers.emplace_back([&, r] {
            PriceHistory history(path);
            qsizetype seen = 0;
            const QString symbol = SymbolOf(r, 3);
            while (!done.load()) {
                QList<HistoryPoint> points;
                if (!history.Read(symbol, 0, std::numeric_limits<qint64>::max(), points))
                    ++readFailures;
                // Points are only ever added here, so a count below the highest one seen so far
                // means that some went missing between two reads.
                if (points.size() < seen)
                    ++shrunk;
                seen = std::max(seen, points.size());
                // The results of these three calls are dropped; they only have to run alongside
                // the writing.
                RecentPrices::Instance().LastTradingDay(symbol);
                recorder->TakeNote();
                recorder->PendingCount();
            }
        });
    }
    std::vector<std::thread> runners;
    for (int t = 0; t < Runners; ++t) {
        runners.emplace_back([&, t] {
            for (int run = 0; run < Runs; ++run) {
                QList<HistoryQuote> quotes;
                for (int i = 0; i < Securities; ++i) {
                    HistoryQuote q;
                    q.symbol = SymbolOf(t, i);
                    // Runs lie 60 seconds apart, so each gives a security a point of its own: run
                    // 29 is at Noon + 1740 with price 39.
                    q.time = Noon + run * 60;
                    q.price = 10 + run;
                    quotes.append(q);
                }
                recorder->Hand(std::move(quotes), Noon + run * 60);
                // Runs 9, 19 and 29 wait for the writer while other runners may still be handing
                // over.
                if (run % 10 == 9)
                    recorder->Flush(10000);
            }
        });
    }
    for (std::thread& t : runners)
        t.join();
    // The runners are joined first, so this flush covers every quote; the readers go on until it
    // has returned.
    ASSERT_TRUE(recorder->Flush(30000));
    done = true;
    for (std::thread& t : readers)
        t.join();
    // The listener refers to notes, which is destroyed before recorder because it is declared
    // after it.
    recorder->RemoveNoteListener(&notes);
    ASSERT_TRUE(recorder->Shutdown(30000));

    EXPECT_EQ(readFailures.load(), 0);
    EXPECT_EQ(shrunk.load(), 0) << "a point read once stays";
    EXPECT_EQ(notes.load(), 0);
    PriceHistory history(path);
    for (int t = 0; t < Runners; ++t) {
        for (int i = 0; i < Securities; ++i) {
            QList<HistoryPoint> points;
            ASSERT_TRUE(history.Read(SymbolOf(t, i), 0, std::numeric_limits<qint64>::max(), points));
            ASSERT_EQ(points.size(), Runs) << SymbolOf(t, i).toStdString();
            // The last point must be the newest, with price 10 + 30 - 1 = 39.
            EXPECT_EQ(points.last().price, 10 + Runs - 1);
        }
    }
}
