// The "Kurse" list as a table: sorting by a heading inside the categories,
// rows that change in place, and the table a screen reader is given.
#include "MainDialog.h"
#include "MainList.h"
#include "MessageRecorder.h"
#include "QuoteListView.h"
#include "TestDirs.h"
#include "update/UpdateNotice.h"

#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QMutexLocker>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {
// Two categories with three securities each, the last of the second without figures.
const QByteArray Config = "<TickoraConfig><Stocks><Category>Autowerte</Category><Stock>AAA.ETR</Stock>"
                          "<Stock>BBB.ETR</Stock><Stock>CCC.ETR</Stock><Category>US-Werte</Category>"
                          "<Stock>DDD.NYS</Stock><Stock>EEE.NYS</Stock><Stock>FFF.NYS</Stock></Stocks>"
                          "<General><NewsName/><NewsURL/><NewsTSD/></General></TickoraConfig>";

// One security's figures as SetFigures() writes them, found by symbol. All but the quantity are
// texts, as in a quote. The opening price is set to the previous close, and high and low to the
// price, so those columns sort like the ones they copy.
struct Figures {
    const char* symbol;
    const char* price;
    const char* change;
    const char* time;
    const char* previous;
    const char* wkn;
    // With the buy price of 10, the first category is worth 100, 285 and 24 and gains 90, -15 and
    // 4. The value column thus has an order of its own: CCC.ETR, AAA.ETR, BBB.ETR.
    double quantity;
};
// Prices as the services write them, which sort differently as numbers and
// as texts ("9.50" < "12.00" < "100.00").
const Figures Quotes[] = {
    {"AAA.ETR", "100.00", "+2.00", "17:35", "98.00", "700003", 1},
    {"BBB.ETR", "9.50", "-0.50", "09:05", "10.00", "700001", 30},
    {"CCC.ETR", "12.00", "+0.10", "12:00", "11.90", "700002", 2},
    {"DDD.NYS", "1234.50", "-10.00", "10:45am", "1244.50", "800002", 1},
    {"EEE.NYS", "55.25", "+1.25", "04:00pm", "54.00", "800001", 3},
};

std::string Joined(const QStringList& symbols) {
    return symbols.join(' ').toStdString();
}

// Opens the main window on a configuration of eight rows and puts figures straight into its watch
// list, without an update run. A test calls Start() first, since the helpers need the window, then
// SetFigures() and Refresh(), which makes the window take the figures over. Symbols() gives the
// order on screen and ListOrder() that of the watch list underneath; comparing the two shows that
// sorting touches the view alone. A second Start() reads the same directory, as a restart would.
class SortFixture : public ::testing::Test {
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
    QuoteListView* List() const { return dialog->findChild<QuoteListView*>("quoteList"); }
    int ColumnOf(const QString& header) const {
        for (int c = 0; c < List()->columnCount(); ++c)
            if (List()->HeaderText(c) == header)
                return c;
        return -1;
    }
    // Entries are matched by symbol, so categories and FFF.NYS, which have no line in the table,
    // stay as they are. With holdings false the quantity and buy price are left alone.
    void SetFigures(bool holdings = true) {
        WatchList& list = dialog->GetWatchList();
        QMutexLocker lock(&list.Mutex());
        for (QuoteEntry* e : list.entries)
            for (const Figures& f : Quotes)
                if (e->symbol == QLatin1String(f.symbol)) {
                    e->EditQuote().price = f.price;
                    e->EditQuote().change = f.change;
                    e->EditQuote().time = f.time;
                    e->EditQuote().high = f.price;
                    e->EditQuote().low = f.price;
                    e->EditQuote().openPrice = f.previous;
                    e->EditQuote().previousClose = f.previous;
                    e->EditQuote().wkn = f.wkn;
                    e->EditQuote().name = QStringLiteral("Name of ") + f.symbol;
                    if (holdings) {
                        StockData data;
                        data.quantity = f.quantity;
                        data.buyPrice = 10;
                        e->SetStockData(data);
                    }
                }
    }
    // Posts the event that ends an update and handles it before returning, so the list is current
    // afterwards with no real update run. Qt owns a posted event and deletes it.
    void Refresh() {
        QCoreApplication::postEvent(dialog.get(), new QEvent(QEvent::Type(WM_UPDATE_FINISHED)));
        QApplication::processEvents();
    }
    // Aims at the middle of the section, away from the edges where a press would start resizing
    // the column. The heading must be in sight: a position outside the viewport does not reach it.
    void ClickHeading(int column) {
        QHeaderView* header = List()->header();
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(x, header->height() / 2));
        QApplication::processEvents();
    }
    QStringList Column(int column) const {
        QStringList texts;
        for (int r = 0; r < List()->RowCount(); ++r)
            texts << List()->Text(r, column);
        return texts;
    }
    // As one text, so that a failure shows the order.
    std::string Symbols() const { return Column(0).join(' ').toStdString(); }
    // The order of the watch list itself, with category names written as in the first column, so
    // that the result compares directly with Symbols().
    std::string ListOrder() const {
        QStringList symbols;
        WatchList& list = dialog->GetWatchList();
        QMutexLocker lock(&list.Mutex());
        for (const QuoteEntry* e : list.entries)
            symbols << (e->IsCategory() ? e->CategoryName() : QString(e->symbol));
        return Joined(symbols);
    }
};

const std::string ListedOrder = "Autowerte AAA.ETR BBB.ETR CCC.ETR US-Werte DDD.NYS EEE.NYS FFF.NYS";

TEST_F(SortFixture, EveryHeadingSortsInsideTheCategoriesBothWaysAndBack) {
    Start();
    for (const char* id : {"time", "high", "low", "open", "previous", "wkn", "percent", "value", "gain"})
        dialog->SetColumnShown(id, true);
    SetFigures();
    Refresh();
    ASSERT_EQ(Symbols(), ListedOrder);
    // Every heading in sight.
    dialog->resize(2400, 600);
    // Twelve columns of 90 pixels take 1080, well within the window's width, so ClickHeading()
    // reaches the last one without scrolling.
    for (int c = 0; c < List()->columnCount(); ++c)
        List()->setColumnWidth(c, 90);
    QApplication::processEvents();

    // What each column puts first (ascending) in each category; FFF.NYS, without
    // figures, stays last both ways. The figures sort as numbers.
    struct Case {
        QString header;
        QStringList up;        // the securities of both categories, ascending
        bool lastEmpty = true; // FFF.NYS has no text in the column
    };
    const QList<Case> cases = {
        {"Name", {"AAA.ETR", "BBB.ETR", "CCC.ETR", "DDD.NYS", "EEE.NYS", "FFF.NYS"}, false},
        {"Kurs", {"BBB.ETR", "CCC.ETR", "AAA.ETR", "EEE.NYS", "DDD.NYS", "FFF.NYS"}},
        {"Veränderung", {"BBB.ETR", "CCC.ETR", "AAA.ETR", "DDD.NYS", "EEE.NYS", "FFF.NYS"}},
        {"Zeit", {"BBB.ETR", "CCC.ETR", "AAA.ETR", "EEE.NYS", "DDD.NYS", "FFF.NYS"}},
        {"Hoch", {"BBB.ETR", "CCC.ETR", "AAA.ETR", "EEE.NYS", "DDD.NYS", "FFF.NYS"}},
        {"Tief", {"BBB.ETR", "CCC.ETR", "AAA.ETR", "EEE.NYS", "DDD.NYS", "FFF.NYS"}},
        {"Eröff.", {"BBB.ETR", "CCC.ETR", "AAA.ETR", "EEE.NYS", "DDD.NYS", "FFF.NYS"}},
        {"Vortag", {"BBB.ETR", "CCC.ETR", "AAA.ETR", "EEE.NYS", "DDD.NYS", "FFF.NYS"}},
        {"WKN", {"BBB.ETR", "CCC.ETR", "AAA.ETR", "EEE.NYS", "DDD.NYS", "FFF.NYS"}},
        {"%", {"BBB.ETR", "CCC.ETR", "AAA.ETR", "DDD.NYS", "EEE.NYS", "FFF.NYS"}},
        {"Wert", {"CCC.ETR", "AAA.ETR", "BBB.ETR", "EEE.NYS", "DDD.NYS", "FFF.NYS"}},
        {"Gewinn", {"BBB.ETR", "CCC.ETR", "AAA.ETR", "EEE.NYS", "DDD.NYS", "FFF.NYS"}},
    };
    for (const Case& c : cases) {
        const int column = ColumnOf(c.header);
        ASSERT_GE(column, 0) << c.header.toStdString();
        const QStringList& up = c.up;
        // Each category is reversed by itself. For the price, EEE DDD FFF turns into DDD EEE FFF,
        // because a row without a figure stays last; for the name, which FFF.NYS has, DDD EEE FFF
        // turns into FFF EEE DDD.
        const QStringList down = c.lastEmpty ? QStringList{up[2], up[1], up[0], up[4], up[3], up[5]}
                                             : QStringList{up[2], up[1], up[0], up[5], up[4], up[3]};
        // Three clicks on one heading go round: ascending, descending, back to the listed order
        // without an indicator. Each case thus leaves the list unsorted for the next.
        ClickHeading(column);
        EXPECT_EQ(Symbols(), Joined({"Autowerte", up[0], up[1], up[2], "US-Werte", up[3], up[4], up[5]}))
            << c.header.toStdString() << " up";
        EXPECT_EQ(List()->header()->sortIndicatorSection(), column);
        EXPECT_EQ(List()->header()->sortIndicatorOrder(), Qt::AscendingOrder);
        ClickHeading(column);
        EXPECT_EQ(Symbols(),
                  Joined({"Autowerte", down[0], down[1], down[2], "US-Werte", down[3], down[4], down[5]}))
            << c.header.toStdString() << " down";
        ClickHeading(column);
        EXPECT_EQ(Symbols(), ListedOrder) << c.header.toStdString() << " back";
        EXPECT_FALSE(List()->header()->isSortIndicatorShown());
    }
    // The headings' sums stay on their rows.
    EXPECT_FALSE(List()->Text(0, ColumnOf("Wert")).isEmpty());
    EXPECT_EQ(ListOrder(), ListedOrder);
}

TEST_F(SortFixture, TheSortingStaysWithTheWindowAndNeverChangesTheList) {
    Start();
    SetFigures();
    Refresh();
    const int price = ColumnOf("Kurs");
    ClickHeading(price);
    // The second click turns the order to descending: 100.00, 12.00, 9.50 in the first category.
    ClickHeading(price);
    const std::string down = "Autowerte AAA.ETR CCC.ETR BBB.ETR US-Werte DDD.NYS EEE.NYS FFF.NYS";
    ASSERT_EQ(Symbols(), down);

    // A tapped row is the security it shows, sorted or not.
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, Qt::NoModifier, List()->LabelArea(2).center());
    QApplication::processEvents();
    // Row 2 is CCC.ETR only while sorted; in the listed order it would be BBB.ETR.
    EXPECT_EQ(dialog->StatusLine(), "Name of CCC.ETR");
    // Figures that change the order move the rows, and the selection with its row.
    {
        WatchList& list = dialog->GetWatchList();
        QMutexLocker lock(&list.Mutex());
        // An index into the watch list, not a row: CCC.ETR is entry 3, behind the category,
        // AAA.ETR and BBB.ETR, though the view shows it in row 2.
        list.entries[3]->EditQuote().price = "500.00"; // CCC.ETR
    }
    Refresh();
    EXPECT_EQ(Symbols(), "Autowerte CCC.ETR AAA.ETR BBB.ETR US-Werte DDD.NYS EEE.NYS FFF.NYS");
    // 500.00 now beats 100.00, so CCC.ETR goes from row 2 to row 1 and takes the selection along.
    EXPECT_EQ(List()->SelectedRow(), 1);

    EXPECT_EQ(ListOrder(), ListedOrder);
    dialog->close();
    const QByteArray saved = dir.Read("Config.xml");
    EXPECT_LT(saved.indexOf("AAA.ETR"), saved.indexOf("BBB.ETR"));
    EXPECT_LT(saved.indexOf("BBB.ETR"), saved.indexOf("CCC.ETR"));

    dialog.reset();
    Start();
    // The figures are put in anew, with CCC.ETR back at 12.00, so the expected order is that of
    // the first window.
    SetFigures();
    Refresh();
    EXPECT_EQ(Symbols(), down);
    EXPECT_EQ(List()->header()->sortIndicatorSection(), price);
    EXPECT_EQ(List()->header()->sortIndicatorOrder(), Qt::DescendingOrder);
    // "News" has no sorting; back on "Kurse" it is as it was.
    dialog->OnTabChange(1);
    EXPECT_FALSE(List()->header()->isSortIndicatorShown());
    dialog->OnTabChange(0);
    EXPECT_EQ(Symbols(), down);
}

TEST_F(SortFixture, NewFiguresChangeTheRowsInPlaceAndANewListFillsItAnew) {
    Start();
    QuoteListModel& model = List()->Rows();
    // A reset means the list was built anew, dataChanged that rows were altered where they stand;
    // the two counters tell which way a refresh took.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, Qt::NoModifier, List()->LabelArea(6).center());
    SetFigures(false);
    Refresh();
    EXPECT_EQ(resets.count(), 0);
    // The lines below take the first and last signal, which needs at least one to be there.
    ASSERT_GE(changes.count(), 1);
    // The changed rows in runs: from the first security to the last with figures.
    EXPECT_EQ(changes.first().at(0).value<QModelIndex>().row(), 1);
    // Argument 1 of dataChanged is the bottom right cell, as argument 0 is the top left one. Row 6
    // is EEE.NYS; FFF.NYS in row 7 got no figures and is not reported.
    EXPECT_EQ(changes.last().at(1).value<QModelIndex>().row(), 6);
    EXPECT_EQ(List()->SelectedRow(), 6);
    EXPECT_EQ(List()->Text(1, 1), "100.00");

    {
        WatchList& list = dialog->GetWatchList();
        QMutexLocker lock(&list.Mutex());
        list.FindOrAddStock("GGG.NYS");
    }
    Refresh();
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(List()->Text(8, 0), "GGG.NYS");
    // A reset makes Qt drop the current and selected rows, so the list has to restore them itself.
    EXPECT_EQ(List()->SelectedRow(), 6) << "the selection is put back on its row";
    dialog->SetColumnShown("wkn", true);
    EXPECT_EQ(List()->SelectedRow(), 6) << "and so it is with another column";
}

TEST_F(SortFixture, AScreenReaderSeesExactlyTheShownColumns) {
    Start();
    QAccessible::setActive(true);
    const auto headings = [&] {
        QApplication::processEvents();
        QStringList shown;
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(List());
        EXPECT_NE(table, nullptr);
        // An ASSERT returns without a value and cannot be used in a lambda with a result, so a
        // missing table is handled by hand; the text returned then fails the comparison.
        if (!table || !table->tableInterface())
            return QStringList{"no table"};
        QAccessibleTableInterface* cells = table->tableInterface();
        // Two categories and six securities; the column headings are not counted as a row.
        EXPECT_EQ(cells->rowCount(), 8);
        for (int c = 0; c < cells->columnCount(); ++c)
            shown << cells->columnDescription(c);
        return shown;
    };
    EXPECT_EQ(headings(), QStringList({"Name", "Kurs", "Veränderung"}));
    dialog->SetColumnShown("wkn", true);
    dialog->SetColumnShown("percent", true);
    EXPECT_EQ(headings(), QStringList({"Name", "Kurs", "Veränderung", "WKN", "%"}));
    dialog->SetColumnShown("wkn", false);
    EXPECT_EQ(headings(), QStringList({"Name", "Kurs", "Veränderung", "%"}));
    QAccessible::setActive(false);
}
} // namespace

namespace {
TEST(RowAge, TheToolTipSaysWhenTheFiguresCameAndHowLongAgo) {
    const QDateTime came(QDate(2027, 1, 4), QTime(14, 32, 10));
    struct Case {
        qint64 secondsLater;
        const char* text;
    };
    // Whole minutes count and the rest is cut: 725 seconds give 12 minutes, 7500 seconds 2 hours 5
    // minutes.
    const Case cases[] = {
        {20, "Stand 14:32, gerade eben"},
        {12 * 60 + 5, "Stand 14:32, vor 12 Min."},
        {125 * 60, "Stand 14:32, vor 2 Std. 5 Min."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            QuoteListModel::ToolTipOf(came, "yahoo_german", "", came.addSecs(c.secondsLater)).toStdString(),
            std::string(c.text) + "\nQuelle: yahoo_german");
    const QString old = "Älter als drei Abstände der automatischen Aktualisierung.";
    // An hour exactly keeps its zero minutes, and the reason becomes a last line of its own, left
    // out when it is empty.
    EXPECT_EQ(QuoteListModel::ToolTipOf(came, "stooq", old, came.addSecs(3600)),
              "Stand 14:32, vor 1 Std. 0 Min.\nQuelle: stooq\n" + old);
    EXPECT_EQ(QuoteListModel::ToolTipOf({}, "stooq", "", came),
              "Noch keine Zahlen seit dem Start\nQuelle: stooq");
}
} // namespace

namespace {
// Figures older than three intervals of the automatic update are grey, and
// the tool tip says so below their age; younger ones are not.
TEST(RowAge, FiguresOlderThanThreeIntervalsAreGreyWithTheReason) {
    TempProgramDir dir{true};
    QuoteListView view;
    WatchList watchList;
    MainList list(&view, watchList, [](int width) { return width; });
    {
        QMutexLocker lock(&watchList.Mutex());
        for (const char* symbol : {"OLD.ETR", "NEW.ETR", "EDGE.ETR"})
            watchList.entries[watchList.FindOrAddStock(symbol)]->EditQuote().price = "10.00";
    }
    const QDateTime now = QDateTime::currentDateTime();
    list.SetRefreshInterval(60);
    // The symbols passed are those left without figures in that run, so each security takes its
    // time from the one run that does not name it: OLD.ETR 240 seconds ago, NEW.ETR 120 and
    // EDGE.ETR 150. The limit is three times 60, or 180 seconds, so only OLD.ETR is beyond it.
    list.NoteQuoteRun({{"NEW.ETR", "x"}, {"EDGE.ETR", "x"}}, now.addSecs(-4 * 60));
    list.NoteQuoteRun({{"OLD.ETR", "x"}, {"EDGE.ETR", "x"}}, now.addSecs(-2 * 60));
    list.NoteQuoteRun({{"OLD.ETR", "x"}, {"NEW.ETR", "x"}}, now.addSecs(-3 * 60 + 30));
    list.Fill(0, {});
    const QString reason = "Älter als drei Abstände der automatischen Aktualisierung.";
    ASSERT_EQ(view.RowCount(), 3);
    struct Case {
        int row;
        bool grey;
        const char* age;
    };
    for (const Case& c :
         {Case{0, true, ", vor 4 Min."}, Case{1, false, ", vor 2 Min."}, Case{2, false, ", vor 2 Min."}}) {
        const QString tip = view.Data(c.row, 0, Qt::ToolTipRole).toString();
        EXPECT_EQ(view.Data(c.row, 0, QuoteListView::GreyedRole).toBool(), c.grey) << c.row;
        EXPECT_TRUE(tip.contains(c.age)) << tip.toStdString();
        EXPECT_EQ(tip.endsWith(reason), c.grey) << tip.toStdString();
    }

    // Without an automatic update nothing is too old.
    list.SetRefreshInterval(0);
    // OLD.ETR is as old as before; an interval of 0 switches the limit off instead of making it
    // zero seconds.
    list.Fill(0, {});
    EXPECT_FALSE(view.Data(0, 0, QuoteListView::GreyedRole).toBool());
}
} // namespace
