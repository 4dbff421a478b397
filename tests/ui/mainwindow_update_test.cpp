// Update in the main window against the market simulator: the status line,
// the refilled lists, a finish after a tab change, a close during a run.
#include "MainDialog.h"
#include "MarketSimulator.h"
#include "MessageRecorder.h"
#include "QuoteListView.h"
#include "TestDirs.h"

#include "WaitFor.h"
#include "storage/ConfigFile.h"
#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMutexLocker>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class UpdateFixture : public ::testing::Test {
protected:
    TempProgramDir dir{true};
    MarketSimulator market{{"--time", QString::number(MarketSimulator::FrozenTime), "--stall-seconds", "60",
                            "--log", dir.File("market.log")}};
    MessageRecorder messages;
    std::unique_ptr<MainDialog> dialog;

    void Start(const QString& stocks, const QMap<QString, QString>& net = {}) {
        ASSERT_TRUE(market.IsRunning()) << market.StartError().toStdString();
        market.WriteSettings(dir.Path(), net);
        const QByteArray config = "<TickoraConfig><Stocks>" + stocks.toUtf8() +
                                  "</Stocks><General><NewsName>Heise News</NewsName><NewsURL>" +
                                  market.Url("/pda/newsticker/").toUtf8() +
                                  "</NewsURL><NewsTSD>heise_pda.tsd</NewsTSD></General></TickoraConfig>";
        dir.Write("Config.xml", config);
        dialog = std::make_unique<MainDialog>();
        dialog->show();
        QApplication::processEvents();
    }
    QuoteListView* List() const { return dialog->findChild<QuoteListView*>("quoteList"); }
    QString Status() const { return dialog->findChild<QLabel*>("statusLine")->text(); }
    void ClickUpdate() { QTest::mouseClick(dialog->findChild<QToolButton*>("updateButton"), Qt::LeftButton); }
    QStringList Column(int c) const {
        QStringList texts;
        for (int i = 0; i < List()->RowCount(); ++i)
            texts << List()->Text(i, c);
        return texts;
    }
};

const QString SampleStocks = "<Category>Autowerte</Category><Stock>714300.FSE</Stock><Stock>RTFB.ETR</Stock>"
                             "<Category>US-Werte</Category><Stock>GLRR.NYS</Stock>";

TEST_F(UpdateFixture, UpdateOnKurseFetchesTheQuotesAndRefillsTheList) {
    Start(SampleStocks);
    ASSERT_EQ(Column(1), QStringList({"", "", "", "", ""}));
    auto* progress = dialog->findChild<QProgressBar*>("updateProgress");
    ASSERT_FALSE(progress->isVisible());
    ClickUpdate();
    EXPECT_EQ(Status(), "Update läuft....");
    // Taken up at once (the run itself may already be over: a few local pages).
    EXPECT_TRUE(progress->isVisible());
    EXPECT_FALSE(dialog->UpdateRunning(1));
    ASSERT_TRUE(WaitFor([&] { return Status() != "Update läuft...."; }));
    EXPECT_EQ(Status(), "Update beendet.");
    const QStringList prices = Column(1);
    const QStringList changes = Column(2);
    for (int row : {1, 2, 4}) {
        EXPECT_FALSE(prices[row].isEmpty()) << row;
        EXPECT_FALSE(changes[row].isEmpty()) << row;
    }
    EXPECT_TRUE(prices[0].isEmpty() && prices[3].isEmpty());
    // The price shown is the one the simulator serves (the service writes a
    // decimal point where the page has a comma).
    const QList<QStringList> figures = market.Inspect("/sim/quotes?service=de&s=714300.F");
    ASSERT_FALSE(figures.isEmpty());
    ASSERT_GT(figures.first().size(), 4);
    EXPECT_EQ(QString(prices[1]).replace('.', ','), figures.first()[4]);
    EXPECT_EQ(messages.Count(), 0) << messages.Texts().join(" | ").toStdString();

    // A tap now shows the fetched details.
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, Qt::NoModifier, List()->LabelArea(1).center());
    EXPECT_FALSE(Status().isEmpty());
    EXPECT_TRUE(dialog->DetailLeft().startsWith("Zeit: "));
    EXPECT_TRUE(dialog->DetailRight().startsWith("WKN: 714300\n"));
}

TEST_F(UpdateFixture, UpdateOnNewsFetchesTheHeadlinesAndANewUpdateClearsTheNewsText) {
    Start(SampleStocks);
    dialog->findChild<QTabBar*>("tabControl")->setCurrentIndex(1);
    ASSERT_EQ(List()->RowCount(), 0);
    ClickUpdate();
    EXPECT_EQ(Status(), "Update läuft....");
    // The news run, not the quote run (the news run may already be over).
    EXPECT_FALSE(dialog->UpdateRunning(0));
    ASSERT_TRUE(WaitFor([&] { return Status() != "Update läuft...."; }));
    EXPECT_EQ(Status(), "Update beendet.");
    EXPECT_EQ(List()->HeaderText(0), "Heise News");
    const QList<QStringList> headlines = market.Inspect("/sim/news?path=%2Fpda%2Fnewsticker%2F");
    ASSERT_GT(List()->RowCount(), 0);
    EXPECT_EQ(List()->RowCount(), headlines.size());
    EXPECT_EQ(Column(0).first(), headlines.first().first());

    // A manual Update clears the details first: the headline's text goes.
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, Qt::NoModifier, List()->LabelArea(0).center());
    const QString text = dialog->NewsDetail();
    ASSERT_FALSE(text.isEmpty());
    ASSERT_TRUE(WaitFor([&] { return !dialog->UpdateRunning(1); }));
    ClickUpdate();
    EXPECT_EQ(Status(), "Update läuft....");
    EXPECT_EQ(dialog->NewsDetail(), "");
    EXPECT_EQ(dialog->findChild<QLabel*>("newsDetail")->text(), "");
    ASSERT_TRUE(WaitFor([&] { return Status() == "Update beendet."; }));
    EXPECT_EQ(messages.Count(), 0) << messages.Texts().join(" | ").toStdString();
}

TEST_F(UpdateFixture, FinishAfterATabChangeRefreshesTheNewTab) {
    Start(SampleStocks);
    ClickUpdate(); // the quote run
    // Switched before any event is handled: the finish comes on "News".
    dialog->findChild<QTabBar*>("tabControl")->setCurrentIndex(1);
    EXPECT_TRUE(Status().isEmpty());
    {
        // Headlines from elsewhere, to see that the finish refills this list.
        WatchList& list = dialog->GetWatchList();
        QMutexLocker lock(&list.Mutex());
        list.AddNewsItem("Vorhandene Meldung", "http://127.0.0.1/1");
    }
    ASSERT_EQ(List()->RowCount(), 0);
    ASSERT_TRUE(WaitFor([&] { return Status() == "Update beendet."; }));
    EXPECT_EQ(Column(0), QStringList({"Vorhandene Meldung"}));
    EXPECT_EQ(List()->columnCount(), 1);
}

TEST_F(UpdateFixture, SecondUpdateOfTheSameTabWhileItRunsStartsNoSecondRun) {
    // A stalling security holds the quote run for a while.
    Start("<Stock>714300.FSE</Stock><Stock>FAULTSTALL.ETR</Stock>", {{"StallTimeoutSeconds", "5"}});
    ClickUpdate();
    ASSERT_TRUE(dialog->UpdateRunning(0));
    ClickUpdate(); // ignored: the run of this tab is going
    dialog->findChild<QTabBar*>("tabControl")->setCurrentIndex(1);
    auto* progress = dialog->findChild<QProgressBar*>("updateProgress");
    ASSERT_FALSE(progress->isVisible()); // nothing runs for "News"
    ClickUpdate();                       // the news run goes at the same time
    // Taken up at once (the run itself may already be over: it reads one page).
    EXPECT_TRUE(progress->isVisible());
    // The headlines come while the quote run still waits for the stalled page.
    ASSERT_TRUE(WaitFor([&] { return List()->RowCount() > 0; }));
    EXPECT_TRUE(dialog->UpdateRunning(0));
    ASSERT_TRUE(WaitFor([&] { return !dialog->UpdateRunning(0) && !dialog->UpdateRunning(1); }));
    // The stalling page was asked for once: the second Update started nothing.
    EXPECT_EQ(QString::fromUtf8(dir.Read("market.log")).count("FAULTSTALL"), 1);
}

TEST_F(UpdateFixture, CloseDuringARunningUpdateCancelsItAndSaves) {
    Start("<Stock>714300.FSE</Stock><Stock>FAULTSTALL.ETR</Stock>",
          {{"StallTimeoutSeconds", "60"}, {"ConnectTimeoutSeconds", "60"}});
    ClickUpdate();
    ASSERT_TRUE(dialog->UpdateRunning(0));
    // The transfer is under way and stalls: the simulator has the request.
    ASSERT_TRUE(WaitFor([&] { return dir.Read("market.log").contains("FAULTSTALL"); }));
    {
        WatchList& list = dialog->GetWatchList();
        QMutexLocker lock(&list.Mutex());
        list.FindOrAddStock("NEU.ETR");
    }
    QElapsedTimer timer;
    timer.start();
    dialog->close();
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(dialog->UpdateRunning(0));
    EXPECT_TRUE(dir.Read("Config.xml").contains("<Stock>NEU.ETR</Stock>"));
    {
        QMutexLocker lock(&dialog->GetWatchList().Mutex());
        EXPECT_TRUE(dialog->GetWatchList().notifyWindow.isNull());
    }
    dialog.reset(); // the WatchList goes; no thread is left to use it
    QTest::qWait(100);
    EXPECT_EQ(messages.Count(), 0) << messages.Texts().join(" | ").toStdString();
}
// While a run goes: the progress of its requests, a tap that shows a row
// without hiding it; afterwards the time of the run, the rows whose figures
// did not come in grey with the reason, and the selection where it was.
TEST_F(UpdateFixture, ProgressStampGreyedRowsAndTheSelectionAcrossARun) {
    Start("<Category>Werte</Category><Stock>714300.FSE</Stock><Stock>FAULTSTALL.ETR</Stock>"
          "<Stock>GLRR.NYS</Stock>",
          {{"StallTimeoutSeconds", "0.5"}});
    auto* progress = dialog->findChild<QProgressBar*>("updateProgress");
    auto* stamp = dialog->findChild<QLabel*>("stampLabel");
    ASSERT_NE(progress, nullptr);
    ASSERT_NE(stamp, nullptr);
    EXPECT_FALSE(progress->isVisible());
    EXPECT_EQ(stamp->text(), "");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(progress)->text(QAccessible::Name),
              "Fortschritt des Updates");

    QTest::mouseClick(List()->viewport(), Qt::LeftButton, Qt::NoModifier, List()->LabelArea(1).center());
    ClickUpdate();
    EXPECT_TRUE(progress->isVisible());
    // One request per service; the second one stalls.
    ASSERT_TRUE(WaitFor([&] { return progress->text() == "Update läuft.... 1 von 3"; }))
        << progress->text().toStdString();
    EXPECT_EQ(dialog->findChild<QToolButton*>("updateButton")->toolTip(), "Update läuft....");
    // A tap during the run shows the row; the run's state stays in sight.
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, Qt::NoModifier, List()->LabelArea(3).center());
    EXPECT_EQ(Status(), "Noch keine Daten vorhanden.");
    EXPECT_TRUE(progress->isVisible());
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, Qt::NoModifier, List()->LabelArea(1).center());

    ASSERT_TRUE(WaitFor([&] { return !progress->isVisible(); }, 15000));
    // The stall is an internet error: the US service after it is not asked.
    EXPECT_EQ(Status(), "Es konnte keine Verbindung zum Internet hergestellt werden");
    EXPECT_TRUE(QRegularExpression("^Stand: \\d\\d:\\d\\d$").match(stamp->text()).hasMatch())
        << stamp->text().toStdString();
    EXPECT_EQ(dialog->Stamp(0), stamp->text());
    EXPECT_EQ(dialog->findChild<QToolButton*>("updateButton")->toolTip(), "Startet Update");

    // The stalled security and the one not asked are grey and say why; the first came.
    for (int row : {1, 2, 3})
        EXPECT_EQ(List()->Data(row, 0, QuoteListView::GreyedRole).toBool(), row != 1) << row;
    EXPECT_FALSE(dialog->MissingReason("FAULTSTALL.ETR").isEmpty());
    EXPECT_EQ(dialog->MissingReason("GLRR.NYS"),
              "Es konnte keine Verbindung zum Internet hergestellt werden");
    EXPECT_TRUE(dialog->MissingReason("714300.FSE").isEmpty());
    // The selection (row 1) and its details stay.
    ASSERT_EQ(List()->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(List()->SelectedRow(), 1);
    EXPECT_TRUE(dialog->DetailLeft().startsWith("Zeit: "));
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, Qt::NoModifier, List()->LabelArea(2).center());
    EXPECT_EQ(Status(), "Noch keine Daten vorhanden.\nKeine neuen Zahlen beim letzten Update. " +
                            dialog->MissingReason("FAULTSTALL.ETR"));

    // "News" has a time of its own.
    dialog->findChild<QTabBar*>("tabControl")->setCurrentIndex(1);
    EXPECT_EQ(stamp->text(), "");
    dialog->findChild<QTabBar*>("tabControl")->setCurrentIndex(0);
    EXPECT_EQ(stamp->text(), dialog->Stamp(0));
    EXPECT_EQ(messages.Count(), 1) << messages.Texts().join(" | ").toStdString(); // the stall's message
}

// With TICKORA_SCREENSHOT_DIR set (and a real display, e.g. under xvfb-run
// with QT_QPA_PLATFORM=xcb): the window on both tabs after an update, taken
// from the screen, for a person to look at.
TEST_F(UpdateFixture, ScreenshotsOnRequest) {
    const QString shots = qEnvironmentVariable("TICKORA_SCREENSHOT_DIR");
    if (shots.isEmpty())
        GTEST_SKIP() << "TICKORA_SCREENSHOT_DIR not set";
    Start("");
    ConfigFile(dialog->GetWatchList()).ImportQuoteList(dir.File("Beispiel.tkl"));
    dialog->findChild<QTabBar*>("tabControl")->setCurrentIndex(1);
    dialog->findChild<QTabBar*>("tabControl")->setCurrentIndex(0);
    auto grab = [&](const QString& name) {
        QTest::qWait(300);
        QScreen* screen = dialog->screen();
        const QRect frame = dialog->frameGeometry();
        screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).save(shots + "/" + name);
    };
    ClickUpdate();
    ASSERT_TRUE(WaitFor([&] { return Status() != "Update läuft...."; }));
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, Qt::NoModifier, List()->LabelArea(2).center());
    grab("kurse.png");
    dialog->findChild<QTabBar*>("tabControl")->setCurrentIndex(1);
    ClickUpdate();
    ASSERT_TRUE(WaitFor([&] { return Status() != "Update läuft...."; }));
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, Qt::NoModifier, List()->LabelArea(1).center());
    grab("news.png");
}
} // namespace

namespace {
// The progress counts securities, not requests; "Abbrechen" ends a run that
// waits for a stalled page, and the figures that came stay.
TEST_F(UpdateFixture, ProgressCountsSecuritiesAndAbbrechenEndsTheRun) {
    Start("<Category>Werte</Category><Stock>714300.FSE</Stock><Stock>582100.FSE</Stock>"
          "<Stock>FAULTSTALL.ETR</Stock><Stock>GLRR.NYS</Stock>",
          {{"StallTimeoutSeconds", "30"}});
    auto* progress = dialog->findChild<QProgressBar*>("updateProgress");
    auto* cancel = dialog->findChild<QPushButton*>("cancelUpdateButton");
    ASSERT_NE(cancel, nullptr);
    EXPECT_FALSE(cancel->isVisible());
    ClickUpdate();
    EXPECT_TRUE(cancel->isVisible());
    // One request for the two securities of the first service; the next one stalls.
    ASSERT_TRUE(WaitFor([&] { return progress->text() == "Update läuft.... 2 von 4"; }))
        << progress->text().toStdString();
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_FALSE(dialog->UpdateRunning(0));
    EXPECT_EQ(Status(), "Update abgebrochen.");
    EXPECT_FALSE(progress->isVisible());
    EXPECT_FALSE(cancel->isVisible());
    const QStringList prices = Column(1);
    EXPECT_FALSE(prices[1].isEmpty());
    EXPECT_FALSE(prices[2].isEmpty());
    EXPECT_TRUE(prices[3].isEmpty());
    EXPECT_TRUE(prices[4].isEmpty());
    EXPECT_EQ(messages.Count(), 0) << messages.Texts().join(" | ").toStdString();

    // The next Update runs as any other.
    ClickUpdate();
    EXPECT_EQ(Status(), "Update läuft....");
    EXPECT_TRUE(dialog->UpdateRunning(0));
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_EQ(Status(), "Update abgebrochen.");
}
} // namespace

namespace {
// Every security's row tells the age and source of its figures; after a run
// that found no connection at all, every row is grey and says why.
TEST_F(UpdateFixture, RowsTellTheirAgeAndAreGreyAfterARunWithoutConnection) {
    Start("<Category>Werte</Category><Stock>714300.FSE</Stock><Stock>GLRR.NYS</Stock>");
    const auto tip = [&](int row) { return List()->Data(row, 0, Qt::ToolTipRole).toString(); };
    EXPECT_TRUE(tip(1).startsWith("Noch keine Zahlen seit dem Start\nQuelle: ")) << tip(1).toStdString();
    ClickUpdate();
    ASSERT_TRUE(WaitFor([&] { return Status() == "Update beendet."; }));
    const QRegularExpression fresh("^Stand \\d\\d:\\d\\d, gerade eben\nQuelle: \\S+$");
    for (int row : {1, 2}) {
        EXPECT_TRUE(fresh.match(tip(row)).hasMatch()) << tip(row).toStdString();
        EXPECT_FALSE(List()->Data(row, 0, QuoteListView::GreyedRole).toBool()) << row;
    }
    EXPECT_TRUE(tip(0).isEmpty()) << "a heading has no age";

    market.Stop();
    ClickUpdate();
    ASSERT_TRUE(WaitFor([&] { return !dialog->UpdateRunning(0) && Status() != "Update läuft...."; }, 15000));
    for (int row : {1, 2}) {
        EXPECT_TRUE(List()->Data(row, 0, QuoteListView::GreyedRole).toBool()) << row;
        // The figures' own time stays, with the reason below it.
        EXPECT_TRUE(tip(row).startsWith("Stand ")) << tip(row).toStdString();
        EXPECT_TRUE(tip(row).contains("Beim letzten Update nicht gekommen: ")) << tip(row).toStdString();
    }
    messages.Clear();
}
} // namespace
