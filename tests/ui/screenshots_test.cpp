// With TICKORA_SCREENSHOT_DIR set: the window on both tabs after an update and
// every dialog, rendered into PNG files for a person to look at (run it at
// QT_SCALE_FACTOR=2 too). Without it the test is skipped.
#include "AboutDialog.h"
#include "MainDialog.h"
#include "MarketSimulator.h"
#include "MessageRecorder.h"
#include "NewsSourceDialog.h"
#include "QuoteListView.h"
#include "QuoteSourceDialog.h"
#include "TestDirs.h"
#include "WaitFor.h"
#include "WatchListDialog.h"
#include "storage/ConfigFile.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMutexLocker>
#include <QProgressBar>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {
// Drives a MainDialog against a local market simulator and saves a picture at each stage. The
// stages build on one another: settings and Config.xml are in place before the window is built,
// and a later stage starts from the rows, columns and tab the earlier ones left. The only
// assertions are that the simulator runs and that the updates end; a failed one leaves the test,
// so the pictures after it are missing.
TEST(Screenshots, WindowAndDialogs) {
    const QString shots = qEnvironmentVariable("TICKORA_SCREENSHOT_DIR");
    if (shots.isEmpty())
        GTEST_SKIP() << "TICKORA_SCREENSHOT_DIR not set";
    // Goes at the end of the file name, so runs at different scale factors can share one
    // directory: "-2x" gives window-news-2x.png.
    const QString suffix = qEnvironmentVariable("TICKORA_SCREENSHOT_SUFFIX");
    TempProgramDir dir{true};
    MarketSimulator market{{"--time", QString::number(MarketSimulator::FrozenTime)}};
    ASSERT_TRUE(market.IsRunning());
    // Must stay well below the 20000 ms waits further down, as a page stalls on purpose.
    market.WriteSettings(dir.Path(), {{"StallTimeoutSeconds", "2"}});
    // The stock list starts empty, and the news address points at the simulator, so the news
    // update near the end is answered locally.
    dir.Write("Config.xml",
              "<TickoraConfig><Stocks></Stocks><General><NewsName>Heise News</NewsName><NewsURL>" +
                  market.Url("/pda/newsticker/").toUtf8() +
                  "</NewsURL><NewsTSD>heise_pda.tsd</NewsTSD></General></TickoraConfig>");
    MessageRecorder messages;
    MainDialog window;
    window.show();
    QApplication::processEvents();
    ConfigFile(window.GetWatchList()).ImportQuoteList(dir.File("Beispiel.tkl"));
    window.findChild<QTabBar*>("tabControl")->setCurrentIndex(1);
    window.findChild<QTabBar*>("tabControl")->setCurrentIndex(0);
    // qWait keeps the event loop running for 200 ms, so pending layout and paint events are
    // handled before the grab.
    auto save = [&](QWidget* w, const QString& name) {
        QTest::qWait(200);
        w->grab().save(shots + "/window-" + name + suffix + ".png");
    };
    auto* list = window.findChild<QuoteListView*>("quoteList");
    auto* update = window.findChild<QToolButton*>("updateButton");
    auto* progress = window.findChild<QProgressBar*>("updateProgress");
    // A security whose page stalls: the run is seen under way, and afterwards
    // the rows it could not fetch are grey.
    {
        // The lock ends with this block, before the update starts; held longer, it would block
        // another thread that needs the list.
        QMutexLocker lock(&window.GetWatchList().Mutex());
        window.GetWatchList().InsertCategory("Störung", -1);
        window.GetWatchList().FindOrAddStock("FAULTSTALL.ETR");
    }
    window.findChild<QTabBar*>("tabControl")->setCurrentIndex(1);
    window.findChild<QTabBar*>("tabControl")->setCurrentIndex(0);
    QTest::mouseClick(update, Qt::LeftButton);
    // With the 200 ms in save, the picture is taken about 800 ms into the run, inside the 2 s
    // stall timeout.
    QTest::qWait(600);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->LabelArea(2).center());
    save(&window, "kurse-running");
    ASSERT_TRUE(WaitFor([&] { return !progress->isVisible(); }, 20000));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->LabelArea(3).center());
    save(&window, "kurse-greyed");
    {
        QMutexLocker lock(&window.GetWatchList().Mutex());
        // Taken once, before either removal. With 10 entries last is 9: row 9 goes first, then row
        // 8, whose index the first removal leaves unchanged. This needs the two added rows to be
        // the last two.
        const qsizetype last = window.GetWatchList().entries.size() - 1;
        window.GetWatchList().RemoveEntry(last);
        window.GetWatchList().RemoveEntry(last - 1);
    }
    QTest::mouseClick(update, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !progress->isVisible(); }, 20000));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->LabelArea(2).center());
    save(&window, "kurse");
    window.SetColumnShown("percent", true);
    window.SetColumnShown("time", true);
    save(&window, "kurse-columns");
    // Sorted by the price, highest first, inside each category.
    QHeaderView* heading = list->header();
    // The second click turns the order round. The point lies 10 pixels inside section 1, clear of
    // the edge where a drag resizes the column.
    for (int click = 0; click < 2; ++click)
        QTest::mouseClick(heading->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(heading->sectionViewportPosition(1) + 10, heading->height() / 2));
    save(&window, "kurse-sorted");
    QTest::mouseClick(heading->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(heading->sectionViewportPosition(1) + 10, heading->height() / 2));
    window.SetColumnShown("percent", false);
    window.SetColumnShown("time", false);
    // A selected heading stays grey; the strip runs with the list's quotes.
    list->SetCurrentRow(0);
    save(&window, "kurse-heading-selected");
    window.findChild<QMenu*>("optionsMenu")->findChild<QAction*>("tickerAction")->trigger();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "tickerStrip") {
            // A fixed width keeps the picture independent of the screen's width.
            w->resize(1000, w->height());
            save(w, "ticker-strip");
            w->hide();
        }
    window.findChild<QTabBar*>("tabControl")->setCurrentIndex(1);
    // The same button as before, but with tab 1 current this run fetches the news.
    QTest::mouseClick(update, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !progress->isVisible(); }, 20000));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->LabelArea(1).center());
    save(&window, "news");

    {
        // Opened with show() instead of exec(), so the test carries on without a nested event
        // loop; the block's end destroys the dialog before the next one opens.
        WatchListDialog editor(&window.GetWatchList(), &window);
        editor.show();
        save(&editor, "editor");
    }
    {
        NewsSourceDialog news(&window.GetWatchList(), &window);
        news.show();
        save(&news, "newsdialog");
    }
    {
        QuoteSourceDialog sources(&window);
        sources.show();
        save(&sources, "sources");
    }
    {
        AboutDialog about(&window);
        about.show();
        save(&about, "info");
    }
    // The first start.
    dir.Write("Config.xml", "");
    // The second window has to find no file at all, not an empty one.
    QFile::remove(dir.File("Config.xml"));
    MainDialog first;
    first.show();
    save(&first, "firststart");
    first.reject();
    // Both windows are ended while the simulator and the directory still exist; locals are
    // destroyed in reverse order, so those two outlive the windows.
    window.reject();
}
} // namespace
