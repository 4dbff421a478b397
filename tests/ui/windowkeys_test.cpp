// The main window from the keyboard: Enter opens a security's chart,
// Ctrl+Tab and Ctrl+Shift+Tab go through the tabs, F1 opens the help.
#include "ChartWindow.h"
#include "HelpWindow.h"
#include "MainDialog.h"
#include "MessageRecorder.h"
#include "QuoteListView.h"
#include "TestDirs.h"

#include <QApplication>
#include <QTabBar>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

namespace {
// Members are destroyed in reverse order, so the dialog goes first, while the recorder and the
// directory still exist.
class KeysFixture : public ::testing::Test {
protected:
    TempProgramDir dir{true};
    MessageRecorder messages;
    std::unique_ptr<MainDialog> dialog;

    void SetUp() override {
        // The rows follow this file: the heading is row 0, 714300.FSE row 1 and RTFB.ETR row 2. It
        // is written before the dialog is built, since nothing here makes the dialog read it
        // later.
        dir.Write("Config.xml",
                  "<TickoraConfig><Stocks><Category>Autowerte</Category><Stock>714300.FSE</Stock>"
                  "<Stock>RTFB.ETR</Stock></Stocks><General><NewsName>heise online</NewsName>"
                  "<NewsURL>http://127.0.0.1:8580/news/</NewsURL><NewsTSD>heise_pda.tsd</NewsTSD>"
                  "</General></TickoraConfig>");
        dialog = std::make_unique<MainDialog>();
        dialog->show();
        QApplication::processEvents();
        dialog->activateWindow();
    }
    QuoteListView* List() const { return dialog->findChild<QuoteListView*>("quoteList"); }
    QList<ChartWindow*> Charts() const { return dialog->findChildren<ChartWindow*>(); }
};

TEST_F(KeysFixture, EnterOnASecurityOpensItsChartAndNotOnAHeading) {
    List()->setFocus();
    List()->SetCurrentRow(0);
    QTest::keyClick(List(), Qt::Key_Return);
    QApplication::processEvents();
    // Must hold before row 2 is tried, or the one chart counted below could be the heading's.
    EXPECT_TRUE(Charts().isEmpty()) << "a heading has no chart";
    List()->SetCurrentRow(2);
    QTest::keyClick(List(), Qt::Key_Return);
    QApplication::processEvents();
    // Fatal, because first() must not be called on an empty list.
    ASSERT_EQ(Charts().size(), 1);
    EXPECT_TRUE(Charts().first()->windowTitle().contains("RTFB.ETR"))
        << Charts().first()->windowTitle().toStdString();
}

TEST_F(KeysFixture, CtrlTabGoesThroughTheTabsBothWays) {
    auto* tabs = dialog->findChild<QTabBar*>("tabControl");
    List()->setFocus();
    // The key goes to the list, not to the tab bar, so the window has to handle it while another
    // child has the focus.
    QTest::keyClick(List(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(dialog->CurrentTab(), 1);
    // With two tabs, forward from tab 1 wraps to tab 0.
    QTest::keyClick(List(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(dialog->CurrentTab(), 0);
    // Qt reports Tab with Shift as Key_Backtab. Going back from tab 0 wraps to tab 1.
    QTest::keyClick(List(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(dialog->CurrentTab(), 1);
}

TEST_F(KeysFixture, F1OpensAShortGermanHelp) {
    QTest::keyClick(List(), Qt::Key_F1);
    QApplication::processEvents();
    auto* help = dialog->findChild<HelpWindow*>("helpWindow");
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->windowTitle(), "Tickora – Hilfe");
    // Plain text, so that no markup can split the words searched for.
    const QString text = help->findChild<QTextBrowser*>("helpText")->toPlainText();
    for (const char* words : {"Tasten", "Strg+Tab", "Spaltenüberschrift sortiert", "Abbrechen", "Laufband"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(words))) << words;
}
} // namespace
