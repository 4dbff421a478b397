// The window on a desktop: columns the user can add, widths and window state
// that stay, rows high enough for their icons, the smallest window, the keys.
#include "MainDialog.h"
#include "MessageRecorder.h"
#include "QuoteColumn.h"
#include "QuoteListView.h"
#include "TestDirs.h"
#include "WaitFor.h"
#include "update/UpdateNotice.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMutexLocker>
#include <QScreen>
#include <QSettings>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {
const QByteArray Config =
    "<TickoraConfig><Stocks><Category>Autowerte</Category><Stock>714300.FSE</Stock><Stock>RTFB.ETR</Stock>"
    "</Stocks><General><NewsName>heise online</NewsName><NewsURL>http://127.0.0.1:8580/news/</NewsURL>"
    "<NewsTSD>heise_pda.tsd</NewsTSD></General></TickoraConfig>";

class LayoutFixture : public ::testing::Test {
protected:
    TempProgramDir dir{true};
    MessageRecorder messages;
    std::unique_ptr<MainDialog> dialog;

    void SetUp() override { dir.Write("Config.xml", Config); }
    void Start() {
        dialog = std::make_unique<MainDialog>();
        dialog->show();
        QApplication::processEvents();
    }
    void Restart() {
        dialog->close();
        dialog.reset();
        Start();
    }
    QuoteListView* List() const { return dialog->findChild<QuoteListView*>("quoteList"); }
    QTabBar* Tabs() const { return dialog->findChild<QTabBar*>("tabControl"); }
    int ColumnOf(const QString& header) const {
        for (int c = 0; c < List()->columnCount(); ++c)
            if (List()->HeaderText(c) == header)
                return c;
        return -1;
    }
    void SetFigures(int row) {
        WatchList& list = dialog->GetWatchList();
        QMutexLocker lock(&list.Mutex());
        QuoteEntry* e = list.entries[row];
        e->EditQuote().price = "12,50";
        e->EditQuote().change = "-0,50";
        e->EditQuote().previousClose = "13,00";
        e->EditQuote().time = "17:35";
        e->EditQuote().high = "13,10";
        e->EditQuote().low = "12,05";
        e->EditQuote().openPrice = "12,90";
        e->EditQuote().wkn = "714300";
    }
    void Refresh() {
        QCoreApplication::postEvent(dialog.get(), new QEvent(QEvent::Type(WM_UPDATE_FINISHED)));
        QApplication::processEvents();
    }
};

TEST_F(LayoutFixture, HeadingMenuOnKurseShowsFurtherColumnsAndTheChoiceStays) {
    Start();
    SetFigures(1);
    Refresh();
    std::unique_ptr<QMenu> menu(dialog->NewColumnMenu(nullptr));
    ASSERT_NE(menu, nullptr);
    QStringList offered;
    for (QAction* a : menu->actions()) {
        offered << a->text();
        EXPECT_TRUE(a->isCheckable());
        EXPECT_FALSE(a->isChecked()); // the list's three columns by default
    }
    EXPECT_EQ(offered, QStringList({"Zeit", "Hoch", "Tief", "Eröff.", "Vortag", "WKN", "%", "Bezeichnung",
                                    "Verlauf", "Wert", "Gewinn", "Währung"}));

    // Checking "%" and "Zeit" shows them after the three columns, with the figures.
    menu->actions().at(6)->setChecked(true);
    menu->actions().at(0)->setChecked(true);
    const int percent = ColumnOf("%");
    const int time = ColumnOf("Zeit");
    ASSERT_GT(percent, 2);
    ASSERT_GT(time, 2);
    EXPECT_FALSE(List()->header()->isSectionHidden(percent));
    EXPECT_FALSE(List()->header()->isSectionHidden(time));
    EXPECT_EQ(ColumnOf("WKN"), -1);              // not shown: not in the list's table
    EXPECT_EQ(List()->Text(1, percent), "-3,8"); // -0,50 of 13,00
    EXPECT_EQ(List()->Text(1, time), "17:35");
    EXPECT_EQ(List()->Text(2, percent), ""); // no figures yet
    EXPECT_EQ(List()->Text(0, percent), ""); // a heading
    // "%" is now the last column shown: it reaches the right edge (or beyond,
    // when the columns need more room than there is); "Zeit" keeps its width.
    EXPECT_GE(List()->header()->sectionViewportPosition(percent) + List()->columnWidth(percent),
              List()->viewport()->width());
    EXPECT_EQ(List()->columnWidth(time), dialog->ScaledWidth(60));

    // No such menu on "News".
    Tabs()->setCurrentIndex(1);
    EXPECT_EQ(dialog->NewColumnMenu(nullptr), nullptr);
    Tabs()->setCurrentIndex(0);
    EXPECT_FALSE(List()->header()->isSectionHidden(ColumnOf("%")));

    Restart();
    EXPECT_TRUE(dialog->ColumnShown("percent"));
    EXPECT_TRUE(dialog->ColumnShown("time"));
    EXPECT_FALSE(dialog->ColumnShown("wkn"));
    EXPECT_FALSE(List()->header()->isSectionHidden(ColumnOf("%")));
}

// Every figure column grows to its widest figure when the list is filled, so
// that a window of ordinary size cuts no digit: "Vortag" and the holdings'
// "Wert" with a heading's sum of millions.
TEST_F(LayoutFixture, FigureColumnsGrowToTheirWidestFigure) {
    Start();
    dialog->resize(1600, 700);
    SetFigures(1);
    {
        WatchList& list = dialog->GetWatchList();
        QMutexLocker lock(&list.Mutex());
        list.entries[1]->EditQuote().previousClose = "1234567,125";
        list.entries[1]->EditQuote().price = "2414,40";
        StockData data;
        data.quantity = 1000;
        list.entries[1]->SetStockData(data);
        data.quantity = 581;
        list.entries[2]->SetStockData(data);
        list.entries[2]->EditQuote().price = "2418,60";
    }
    std::unique_ptr<QMenu> menu(dialog->NewColumnMenu(nullptr));
    ASSERT_NE(menu, nullptr);
    for (QAction* a : menu->actions())
        if (a->text() == "Vortag" || a->text() == "Wert" || a->text() == "Gewinn")
            a->setChecked(true);
    Refresh();
    const int previous = ColumnOf("Vortag");
    const int value = ColumnOf("Wert");
    ASSERT_GT(previous, 2);
    ASSERT_GT(value, previous);
    const QFontMetrics fm = List()->fontMetrics();
    const int margins = 4 * fm.horizontalAdvance(' ');
    EXPECT_EQ(List()->Text(1, previous), "1234567,125");
    EXPECT_GE(List()->columnWidth(previous), fm.horizontalAdvance("1234567,125") + margins);
    // In the depot's currency, euros (figures that name no currency count in it).
    EXPECT_EQ(List()->Text(0, value), "3.819.606,60 €") << "the heading's sum";
    EXPECT_EQ(List()->Text(1, value), "2.414.400,00 €");
    EXPECT_GE(List()->columnWidth(value), fm.horizontalAdvance("3.819.606,60 €") + margins);
    // The columns fit in the window side by side.
    EXPECT_LE(List()->header()->sectionViewportPosition(value) + List()->columnWidth(value),
              List()->viewport()->width());
}

TEST_F(LayoutFixture, WidthsTheUserSetsStayAcrossUpdatesTabChangesAndStarts) {
    Start();
    QHeaderView* header = List()->header();
    header->resizeSection(0, 150); // as a drag on the heading's edge does
    header->resizeSection(1, 95);
    Refresh();
    EXPECT_EQ(List()->columnWidth(0), 150);
    EXPECT_EQ(List()->columnWidth(1), 95);
    Tabs()->setCurrentIndex(1);
    Tabs()->setCurrentIndex(0);
    EXPECT_EQ(List()->columnWidth(0), 150);
    EXPECT_EQ(List()->columnWidth(1), 95);

    Restart();
    EXPECT_EQ(List()->columnWidth(0), 150);
    EXPECT_EQ(List()->columnWidth(1), 95);
    // The last column still runs to the right edge (at least).
    EXPECT_GE(List()->header()->sectionViewportPosition(2) + List()->columnWidth(2),
              List()->viewport()->width());
    EXPECT_TRUE(QFile::exists(dir.UserConfigDir() + "/tickora/tickora.ini"));
}

TEST_F(LayoutFixture, SizePlaceAndTabAreRestoredAndAPlaceOffScreenIsMovedOntoOne) {
    Start();
    const QRect screen = dialog->screen()->availableGeometry();
    const QRect wanted(screen.left() + 40, screen.top() + 30, 520, 460);
    dialog->setGeometry(wanted);
    Tabs()->setCurrentIndex(1);
    QApplication::processEvents();
    Restart();
    EXPECT_EQ(dialog->geometry().size(), wanted.size());
    EXPECT_EQ(dialog->geometry().topLeft(), wanted.topLeft());
    EXPECT_EQ(dialog->CurrentTab(), 1);
    EXPECT_EQ(Tabs()->currentIndex(), 1);
    EXPECT_EQ(List()->columnCount(), 1);

    // A place left behind by a screen that is gone.
    {
        QSettings settings(dir.UserConfigDir() + "/tickora/tickora.ini", QSettings::IniFormat);
        settings.setValue("Window/Geometry", QRect(screen.right() + 3000, screen.bottom() + 2000, 520, 460));
    }
    dialog.reset();
    Start();
    EXPECT_TRUE(screen.intersects(dialog->geometry()));
    EXPECT_TRUE(screen.contains(dialog->geometry().topLeft()));

    // The rule itself, on two screens side by side.
    const QList<QRect> two = {QRect(0, 0, 1000, 740), QRect(1000, 0, 1280, 1024)};
    struct Case {
        QRect wanted, placed;
    };
    const QList<Case> cases = {
        {{100, 100, 500, 400}, {100, 100, 500, 400}},   // on the first
        {{1500, 300, 500, 400}, {1500, 300, 500, 400}}, // on the second
        {{-400, 50, 500, 400}, {-400, 50, 500, 400}},   // 100 pixels of the title still seen
        {{-450, 50, 500, 400}, {250, 170, 500, 400}},   // 50 are too few to take hold of
        {{5000, 50, 500, 400}, {250, 170, 500, 400}},   // right of both: centred on the first
        {{100, -200, 500, 400}, {250, 170, 500, 400}},  // title above the screen
        {{3000, 3000, 2000, 900}, {0, 0, 1000, 740}},   // too large as well: shrunk
    };
    for (const Case& c : cases)
        EXPECT_EQ(MainDialog::PlaceOnScreen(c.wanted, two), c.placed) << c.wanted.x() << "," << c.wanted.y();
}

TEST_F(LayoutFixture, RowsHoldTheirIconsAndAccentsAndTheSmallestWindowShowsEightRows) {
    Start();
    QuoteListView* list = List();
    const QFontMetrics metrics(list->font());
    const int row = list->RowBounds(1).height();
    EXPECT_EQ(row, list->RowHeight());
    EXPECT_GE(row, 16 + 2);
    EXPECT_GE(row, metrics.boundingRect("Ü").height() + 2);
    EXPECT_GE(row, metrics.height() + 2);
    // The icon lies inside its row, with room above and below.
    const QRect icon = list->IconArea(1);
    EXPECT_GE((icon.height() - list->ImageWidth()) / 2, 1);

    // Made as small as it goes, the list still shows eight rows.
    {
        WatchList& watch = dialog->GetWatchList();
        QMutexLocker lock(&watch.Mutex());
        for (int i = 0; i < 20; ++i)
            watch.FindOrAddStock(QString("W%1.ETR").arg(i));
    }
    Refresh();
    dialog->resize(50, 50);
    QApplication::processEvents();
    EXPECT_GE(list->viewport()->height(), 8 * row);
}

TEST_F(LayoutFixture, F5UpdatesAndCtrlQEndsAndSavesLikeEnde) {
    dir.Write("Config.xml", "<TickoraConfig><Stocks/><General><NewsName/><NewsURL/><NewsTSD/></General>"
                            "</TickoraConfig>");
    Start();
    dialog->activateWindow();
    QTest::keyClick(List(), Qt::Key_F5);
    EXPECT_EQ(dialog->StatusLine(), "Update läuft....");
    ASSERT_TRUE(WaitFor([&] { return !dialog->UpdateRunning(0); }));
    {
        WatchList& list = dialog->GetWatchList();
        QMutexLocker lock(&list.Mutex());
        list.FindOrAddStock("NEU.ETR");
    }
    dialog->activateWindow();
    QTest::keyClick(List(), Qt::Key_Q, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(dir.Read("Config.xml").contains("<Stock>NEU.ETR</Stock>"));
}

TEST(PercentChange, OneDecimalWithSignOrNothing) {
    struct Case {
        const char* change;
        const char* previous;
        const char* percent;
    };
    const Case cases[] = {
        {"-0,50", "13,00", "-3,8"},  {"+0.30", "12.20", "+2,5"}, {"0,00", "12,00", "0,0"},
        {"1,5", "1.234,56", "+0,1"}, {"-0,001", "100", "0,0"},   {"", "12,00", ""},
        {"+0,30", "", ""},           {"n.a.", "12,00", ""},      {"+0,30", "0", ""},
        {"12 %", "10", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuoteColumns::PercentChange(c.change, c.previous), c.percent)
            << c.change << " / " << c.previous;
}
} // namespace
