// Lists on several threads at once make and free their entries, which come
// from one pool for the whole program: no entry may be handed out twice or
// lost. Run under ThreadSanitizer by the test command.
#include "model/WatchList.h"

#include <QSet>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

TEST(EntriesStress, ListsOnSeveralThreadsMakeAndFreeEntriesAtOnce) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 40;
    constexpr int kEntries = 300;
    std::vector<QString> failures(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures] {
            WatchList w;
            for (int round = 0; round < kRounds && failures[t].isEmpty(); ++round) {
                for (int i = 0; i < kEntries; ++i) {
                    w.FindOrAddStock(QStringLiteral("T%1-%2.ETR").arg(t).arg(i));
                    if (i % 50 == 0)
                        w.InsertCategory(QStringLiteral("Rubrik %1").arg(i), -1);
                }
                auto copy = std::make_unique<QuoteEntry>(*w.entries[0]);
                for (qsizetype i = w.entries.size() - 1; i >= 0; i -= 3)
                    w.RemoveEntry(i);
                w.FindOrAddStock(QStringLiteral("T%1-NEU").arg(t));
                // Every entry is a block of its own that holds what was put in it.
                QSet<const QuoteEntry*> blocks;
                for (const QuoteEntry* e : w.entries) {
                    blocks.insert(e);
                    if (!e->IsCategory() && !e->symbol.startsWith(QStringLiteral("T%1-").arg(t)))
                        failures[t] = QStringLiteral("Runde %1: fremder Eintrag %2").arg(round).arg(e->symbol);
                }
                if (blocks.size() != w.entries.size() || blocks.contains(copy.get()))
                    failures[t] = QStringLiteral("Runde %1: ein Eintrag zweimal vergeben").arg(round);
                w.RemoveAllEntries();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_TRUE(failures[t].isEmpty()) << failures[t].toStdString();
}
