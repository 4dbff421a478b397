// Saving, loading and importing while other threads change the same list, as
// a close does while a cancelled run still stores its last record. Run under
// ThreadSanitizer by the test command.
#include "MessageRecorder.h"
#include "TestDirs.h"
#include "model/WatchList.h"
#include "storage/ConfigFile.h"
#include "storage/ConfigStore.h"
#include "text/TextFile.h"

#include <QMutexLocker>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

// The main thread saves while one thread stores figures and another imports. A save must give a
// complete file whatever the others are doing.
TEST(ConfigStress, SaveAndImportWhileTheListChanges) {
    TempProgramDir dir;
    dir.Write("liste.tkl", "<TKL V1.4>\r\nAutowerte<-CAT->\r\nA<aaa.etr>\r\nB<bbb.fse>\r\n");
    MessageRecorder messages;
    WatchList w;
    for (int i = 0; i < 50; ++i)
        w.FindOrAddStock(QStringLiteral("%1.FSE").arg(100000 + i));

    std::atomic<bool> stop{false};
    std::thread run([&] { // stores figures and adds and removes an entry
        QString slots[SlotCount];
        for (int i = 0; i < 3000 && !stop; ++i) {
            slots[3] = QString::number(i);
            // One lock covers the whole pass. FindOrAddStock returns an index, and RemoveEntry
            // needs it to be still right, so no other thread may change the list between the two
            // calls.
            QMutexLocker lock(&w.Mutex());
            w.StoreQuote(QStringLiteral("%1.F").arg(100000 + i % 50), slots);
            // Even passes add KURZ.ETR and odd ones take it out again, so the number of entries
            // keeps changing under the saves.
            if (i % 2)
                w.RemoveEntry(w.FindOrAddStock(QStringLiteral("KURZ.ETR")));
            else
                w.FindOrAddStock(QStringLiteral("KURZ.ETR"));
            w.newsName = QStringLiteral("Quelle %1 & Co").arg(i);
        }
    });
    std::thread editor([&] {
        for (int i = 0; i < 40; ++i)
            ConfigFile(w).ImportQuoteList(dir.File("liste.tkl"));
    });
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(ConfigFile(w).SaveConfig());
        QString text;
        TextFile::ReadAll(dir.File("Config.xml"), text);
        const ConfigStore::Contents contents = ConfigStore::Parse(text);
        ASSERT_TRUE(contents.wellFormed && contents.configRoot) << i;
        // The fifty securities added at the start are not removed by either thread. Imports and
        // KURZ.ETR can only raise the count.
        EXPECT_GE(contents.entries.size(), 50);
    }
    // The import loop ends by itself, so the other thread keeps changing the list until the last
    // import is done. After both joins the list stands still and can be compared with the file.
    editor.join();
    stop = true;
    run.join();

    ASSERT_TRUE(SaveConfigBeforeClose(w));
    WatchList back;
    ConfigFile(back).LoadConfig();
    QMutexLocker lock(&w.Mutex());
    ASSERT_EQ(back.entries.size(), w.entries.size());
    for (qsizetype i = 0; i < w.entries.size(); ++i)
        EXPECT_EQ(back.entries[i]->symbol, w.entries[i]->symbol);
    EXPECT_EQ(back.newsName, w.newsName);
    EXPECT_EQ(messages.Count(), 0);
}
