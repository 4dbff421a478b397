#include "WatchListDialog.h"

#include "MessageRecorder.h"
#include "StockDataForm.h"
#include "TestDirs.h"
#include "WaitFor.h"
#include "model/QuoteEntry.h"
#include "model/StringTable.h"
#include "model/WatchList.h"

#include <QAccessible>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMutexLocker>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>
#include <memory>

namespace {
// With TICKORA_SHOTS set to a directory, the rendered dialog is kept there as a PNG.
void KeepShot(QWidget* widget, const char* name) {
    // An unset variable reads as an empty string, so an ordinary run writes no picture.
    const QString dir = qEnvironmentVariable("TICKORA_SHOTS");
    if (!dir.isEmpty())
        widget->grab().save(dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
}

class WatchListDialogTest : public ::testing::Test {
protected:
    void SetUp() override { Fill(); }

    // A fresh document.
    void Reset() {
        {
            // Entries and news are emptied under one hold of the mutex, so other code that takes
            // it never finds just one of them cleared. The inner block releases the mutex before
            // Fill runs.
            QMutexLocker lock(&watchList.Mutex());
            watchList.RemoveAllEntries();
            watchList.RemoveAllNewsItems();
        }
        Fill();
    }

    // The row numbers used throughout the tests depend on this order. Symbols given in lower case
    // are stored in upper case, so "dax" becomes DAX, and position -1 puts the heading at the end
    // of what is there so far, which is row 2.
    void Fill() {
        // 0 DAX, 1 SAP.ETR, 2 Autowerte, 3 BMW.ETR, 4 710000.FSE
        Add(QStringLiteral("dax"));
        Add(QStringLiteral("sap.etr"));
        watchList.InsertCategory(QStringLiteral("Autowerte"), -1);
        Add(QStringLiteral("BMW.ETR"));
        Add(QStringLiteral("710000.FSE"));
        watchList.newsName = QStringLiteral("Heise News");
        watchList.newsUrl = QStringLiteral("http://127.0.0.1:9/pda/newsticker/");
        // The news addresses point to the local machine, so no test depends on an outside server.
        watchList.newsTsd = QStringLiteral("heise_pda.tsd");
        watchList.AddNewsItem(QStringLiteral("Meldung"), QStringLiteral("http://127.0.0.1:9/1"));
    }

    void Add(const QString& symbol) { watchList.FindOrAddStock(symbol); }

    // Replaces an earlier dialog, so widget pointers taken from that one dangle afterwards. The
    // checks are EXPECT and not ASSERT because ASSERT needs a function that returns void.
    WatchListDialog* Open() {
        dialog = std::make_unique<WatchListDialog>(&watchList);
        dialog->showInputPanel = [this] { ++panelRequests; };
        dialog->pickImportFile = [this] { return pickedFile; };
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        // Focus goes only to an active window (the focus tests need it).
        dialog->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        return dialog.get();
    }

    // Looked up by object name on every call instead of being kept, since Open may have put a new
    // dialog in place.
    QListWidget* List() const { return dialog->findChild<QListWidget*>(QStringLiteral("entryList")); }
    QLineEdit* Edit() const { return dialog->findChild<QLineEdit*>(QStringLiteral("newEdit")); }
    // Sends a real mouse click, so a disabled button ignores it as it would for a user. The ASSERT
    // leaves only this helper; the calling test goes on after a failure.
    void Click(const char* name) const {
        QAbstractButton* button = dialog->findChild<QAbstractButton*>(QLatin1String(name));
        ASSERT_TRUE(button) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    void Mark(int row) const {
        QListWidget* list = List();
        // Item rectangles are in viewport coordinates, so the click goes to the viewport and not
        // to the list itself. The row must be scrolled into view, or its centre lies outside and
        // the click misses.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row)).center());
        ASSERT_EQ(dialog->MarkedRow(), row);
    }
    // Types into the field as it stands and does not clear it first: with "bmw.etr" still there,
    // typing "bas.etr" would give "bmw.etrbas.etr".
    void Type(const QString& text) const {
        Edit()->setFocus();
        for (const QChar ch : text) {
            if (ch.unicode() < 128) {
                QTest::keyClick(Edit(), ch.toLatin1());
            } else { // Qt Test maps only ASCII to keys; umlauts go with their own key and text
                // Qt's key codes for these letters equal the code of the capital: "ü" (U+00FC)
                // becomes U+00DC, which is Qt::Key_Udiaeresis. The text argument carries the
                // letter as typed, so the field still receives the small "ü".
                QTest::sendKeyEvent(QTest::Click, Edit(), Qt::Key(ch.toUpper().unicode()), QString(ch),
                                    Qt::NoModifier);
            }
        }
    }

    // What the list shows, and what the watch list holds (headings by name).
    QStringList Rows() const {
        QStringList rows;
        for (int i = 0; i < List()->count(); ++i)
            rows.append(List()->item(i)->text());
        return rows;
    }
    QStringList Entries() const {
        QMutexLocker lock(&watchList.Mutex());
        QStringList out;
        for (const QuoteEntry* e : watchList.entries)
            out.append(e->IsCategory() ? QStringLiteral("[") + e->CategoryName() + QStringLiteral("]")
                                       : e->symbol);
        return out;
    }
    // The list matches the watch list row for row.
    void ExpectList(const QStringList& expected) const {
        EXPECT_EQ(Entries(), expected);
        QStringList shown = expected;
        for (QString& s : shown)
            if (s.startsWith(QLatin1Char('[')))
                s = s.mid(1, s.size() - 2);
        EXPECT_EQ(Rows(), shown);
    }

    TempProgramDir dir;
    WatchList watchList;
    MessageRecorder messages;
    // Declared after watchList and therefore destroyed before it, so the dialog never holds a
    // pointer to a watch list that is gone.
    std::unique_ptr<WatchListDialog> dialog;
    int panelRequests = 0;
    QString pickedFile;
};

// The content after Fill in the notation of Entries; it has to be changed together with Fill.
const QStringList Initial = {"DAX", "SAP.ETR", "[Autowerte]", "BMW.ETR", "710000.FSE"};

} // namespace

// GoogleTest finds this function by its name and argument type and uses it for failure messages,
// which then show readable text. It has to be in the namespace of QString, hence outside the
// unnamed one.
static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

TEST_F(WatchListDialogTest, ShowsHeadingsByNameAndSecuritiesBySymbol) {
    Open();
    ExpectList(Initial);
    EXPECT_EQ(dialog->MarkedRow(), -1);
    EXPECT_EQ(Edit()->text(), QString());
    // The marked row and the typed text serve the picture, which then shows the dialog in use.
    Mark(3);
    Type(QStringLiteral("bas.etr"));
    KeepShot(dialog.get(), "watchlist");
}

TEST_F(WatchListDialogTest, NewValueAddsUpperCasedSymbolOnceAndClearsTheField) {
    Open();
    EXPECT_EQ(Edit()->placeholderText(), "z. B. 123456.FSE, ABCD.ETR, MSFT");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(Edit())->text(QAccessible::Name),
              "Neuer Wert oder neue Kategorie");
    // Already there as BMW.ETR: refused, the entry there is marked, the text stays to be mended.
    Type(QStringLiteral("bmw.etr"));
    Click("newValueButton");
    ExpectList(Initial);
    EXPECT_EQ(messages.Texts(), QStringList({"„BMW.ETR“ ist schon in der Liste."}));
    EXPECT_EQ(dialog->MarkedRow(), 3);
    EXPECT_EQ(Edit()->text(), "bmw.etr");
    // Needed because the refused text is still in the field and Type would append to it.
    Edit()->clear();
    messages.Clear();

    Type(QStringLiteral("bas.etr"));
    Click("newValueButton");
    ExpectList(Initial + QStringList{"BAS.ETR"});
    EXPECT_EQ(Edit()->text(), QString());

    // An empty field adds nothing, neither a security nor a heading.
    Mark(1);
    Click("newValueButton");
    Click("newCategoryButton");
    ExpectList(Initial + QStringList{"BAS.ETR"});

    // Into an empty list.
    {
        QMutexLocker lock(&watchList.Mutex());
        watchList.RemoveAllEntries();
    }
    // Opened anew after the watch list was emptied behind the dialog's back, so that the new
    // dialog starts from no rows at all.
    Open();
    Type(QStringLiteral("abc.etr"));
    Click("newValueButton");
    ExpectList({"ABC.ETR"});
    EXPECT_EQ(messages.Count(), 0);
}

// What the field takes: blanks around are dropped, blanks inside and a field
// of blanks are refused, a symbol no source serves comes in with a note.
TEST_F(WatchListDialogTest, TypedSymbolsAreCheckedBeforeTheyComeIn) {
    // One typed text with its outcome. An empty message means that no message box may appear.
    struct Case {
        const char* typed;
        const char* added; // "" when refused
        const char* message;
    };
    const Case cases[] = {
        {"  bas.etr\t", "BAS.ETR", ""},
        {"msft", "MSFT", ""},
        {"   ", "", "Bitte ein Kürzel eingeben, zum Beispiel 123456.FSE oder MSFT."},
        {"bas etr", "", "Ein Kürzel enthält keine Leerzeichen: „bas etr“."},
        {"abcd.pse", "ABCD.PSE",
         "„ABCD.PSE“ wurde hinzugefügt, wird aber nicht abgerufen: kein Kursdienst bedient den Börsenplatz "
         "„PSE“."},
    };
    for (const Case& c : cases) {
        Reset();
        Open();
        messages.Clear();
        // Set directly and not typed, because a Tab key press would move the focus instead of
        // entering the tab character.
        Edit()->setText(QString::fromUtf8(c.typed));
        Click("newValueButton");
        const bool added = *c.added != 0;
        ExpectList(added ? Initial + QStringList{QString::fromUtf8(c.added)} : Initial);
        // Joining covers all counts: no message gives the empty text, and a second, unexpected one
        // makes the comparison fail.
        EXPECT_EQ(messages.Texts().join(""), QString::fromUtf8(c.message)) << c.typed;
        EXPECT_EQ(Edit()->text().isEmpty(), added) << c.typed;
    }
    // With a source for the other exchanges, no note.
    dir.Write("Settings.ini", "[Services]\nOther=stooq\n");
    // The same symbol drew the note in the last case above. NotFetchedText is called without a
    // dialog, so it has to take the new Settings.ini into account by itself.
    EXPECT_EQ(WatchListDialog::NotFetchedText("ABCD.PSE"), "");
}

TEST_F(WatchListDialogTest, NewEntryIsScrolledIntoViewAndLongTextsFit) {
    {
        QMutexLocker lock(&watchList.Mutex());
        // Together with the five initial entries and the heading this makes 66 rows, meant to be
        // more than the list can show at once, so that a new last row is visible only after
        // scrolling.
        for (int i = 0; i < 60; ++i)
            watchList.FindOrAddStock(QStringLiteral("W%1.ETR").arg(i));
        watchList.InsertCategory(QStringLiteral("Banken, Versicherungen und Finanzdienstleister"), -1);
    }
    Open();
    QApplication::processEvents();
    // The longest text fits the list without being cut.
    const QString longest = QStringLiteral("Banken, Versicherungen und Finanzdienstleister");
    EXPECT_GE(List()->viewport()->width(), List()->fontMetrics().horizontalAdvance(longest));
    Edit()->setText(QStringLiteral("neu.etr"));
    Click("newValueButton");
    // Pending layout and scrolling have to be done before the item's rectangle is compared with
    // the viewport.
    QApplication::processEvents();
    const QListWidgetItem* added = List()->item(List()->count() - 1);
    ASSERT_EQ(added->text(), "NEU.ETR");
    EXPECT_TRUE(List()->viewport()->rect().contains(List()->visualItemRect(added)));
}

TEST_F(WatchListDialogTest, NewCategoryGoesBelowTheMarkedRowOrToTheEnd) {
    Open();
    // Row 2 is marked, so the new heading becomes row 3. Adding it clears the mark, and that is
    // why the second heading further down goes to the end.
    Mark(2);
    Type(QStringLiteral("Chemie und Pharma"));
    Click("newCategoryButton");
    ExpectList({"DAX", "SAP.ETR", "[Autowerte]", "[Chemie und Pharma]", "BMW.ETR", "710000.FSE"});
    EXPECT_EQ(Edit()->text(), QString());
    EXPECT_EQ(dialog->MarkedRow(), -1);

    Type(QStringLiteral("übrige")); // as typed, not upper-cased
    Click("newCategoryButton");
    ExpectList({"DAX", "SAP.ETR", "[Autowerte]", "[Chemie und Pharma]", "BMW.ETR", "710000.FSE", "[übrige]"});
}

TEST_F(WatchListDialogTest, RemoveTakesTheMarkedRowAndLeavesNothingMarked) {
    Open();
    Click("removeButton"); // nothing marked: nothing happens
    ExpectList(Initial);

    Mark(2); // a heading: the securities below it stay
    Click("removeButton");
    ExpectList({"DAX", "SAP.ETR", "BMW.ETR", "710000.FSE"});
    EXPECT_EQ(dialog->MarkedRow(), -1);
    // The row that moved up into the gap is not marked in place of the removed one, so a second
    // click cannot delete another entry by accident.
    Click("removeButton");
    ExpectList({"DAX", "SAP.ETR", "BMW.ETR", "710000.FSE"});
}

TEST_F(WatchListDialogTest, RemoveAllAsksAndKeepsTheNewsSource) {
    Open();
    // The answer has to be set before the click, because the question is asked and answered while
    // the click is being handled.
    messages.Answer(MessageResult::No);
    Click("removeAllButton");
    ASSERT_EQ(messages.Count(), 1);
    const MessageRecorder::Shown asked = messages.All().front();
    EXPECT_EQ(asked.text, QStringLiteral("Alle Einträge löschen?"));
    EXPECT_EQ(asked.icon, MessageIcon::Question);
    EXPECT_EQ(asked.buttons, MessageButtons::YesNo);
    ExpectList(Initial);

    messages.Answer(MessageResult::Yes);
    Click("removeAllButton");
    EXPECT_EQ(messages.Count(), 2);
    ExpectList({});
    // Taken only after ExpectList, which locks the same mutex itself through Entries. It is then
    // held to the end of the test while the news fields are read.
    QMutexLocker lock(&watchList.Mutex());
    EXPECT_EQ(watchList.newsName, QStringLiteral("Heise News"));
    EXPECT_EQ(watchList.newsUrl, QStringLiteral("http://127.0.0.1:9/pda/newsticker/"));
    EXPECT_EQ(watchList.newsTsd, QStringLiteral("heise_pda.tsd"));
    ASSERT_EQ(watchList.newsItems.size(), 1);
    EXPECT_EQ(watchList.newsItems[0]->title, QStringLiteral("Meldung"));
}

TEST_F(WatchListDialogTest, ArrowsExchangeWithTheNeighbourAndKeepTheEntryMarked) {
    // A start row, the button to click, and the list and marked row expected afterwards. With row
    // 3 and the up button, BMW.ETR changes places with the heading in row 2, and the mark follows
    // it there.
    struct Case {
        int marked;
        const char* button;
        QStringList expected;
        int markedAfter;
    };
    const Case cases[] = {
        {0, "moveUpButton", Initial, 0},   // top does not move up
        {4, "moveDownButton", Initial, 4}, // last does not move down
        {3, "moveUpButton", {"DAX", "SAP.ETR", "BMW.ETR", "[Autowerte]", "710000.FSE"}, 2}, // heading alone
        {1, "moveDownButton", {"DAX", "[Autowerte]", "SAP.ETR", "BMW.ETR", "710000.FSE"}, 2},
        {-1, "moveUpButton", Initial, -1}, // nothing marked
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.marked);
        // Every case starts from the initial order; otherwise the exchange of one case would shift
        // the rows of the next.
        Reset();
        Open();
        if (c.marked >= 0)
            Mark(c.marked);
        Click(c.button);
        ExpectList(c.expected);
        EXPECT_EQ(dialog->MarkedRow(), c.markedAfter);
    }
}

TEST_F(WatchListDialogTest, ArrowsMoveStepByStepAndByArrowKeys) {
    Open();
    Mark(4);
    // Row 4 reaches row 0 after four clicks, and the other two must change nothing. The entries it
    // passes each move down by one and keep their order among themselves.
    for (int i = 0; i < 6; ++i) // four steps to the top, then it stays
        Click("moveUpButton");
    ExpectList({"710000.FSE", "DAX", "SAP.ETR", "[Autowerte]", "BMW.ETR"});
    EXPECT_EQ(dialog->MarkedRow(), 0);

    auto* down = dialog->findChild<QToolButton*>(QStringLiteral("moveDownButton"));
    down->setFocus();
    // The button has the focus, yet the key moves the entry marked in the list: two presses take
    // it from row 0 to row 2.
    QTest::keyClick(down, Qt::Key_Down);
    QTest::keyClick(down, Qt::Key_Down);
    ExpectList({"DAX", "SAP.ETR", "710000.FSE", "[Autowerte]", "BMW.ETR"});
    EXPECT_EQ(dialog->MarkedRow(), 2);
}

TEST_F(WatchListDialogTest, EnterInTheFieldAddsAndDeleteInTheListRemoves) {
    Open();
    Type(QStringLiteral("bas.etr"));
    // Enter in a dialog usually triggers its default button, so the field has to handle the key
    // itself, or the dialog could close instead of adding the entry.
    QTest::keyClick(Edit(), Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible()); // the dialog stays open
    ExpectList(Initial + QStringList{"BAS.ETR"});
    Type(QStringLiteral("ads.etr"));
    QTest::keyClick(Edit(), Qt::Key_Enter); // the keypad's Enter as well
    ExpectList(Initial + QStringList{"BAS.ETR", "ADS.ETR"});
    // Enter in an empty field does nothing and does not close the dialog either.
    QTest::keyClick(Edit(), Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible());

    Mark(1);
    QTest::keyClick(List(), Qt::Key_Delete);
    ExpectList({"DAX", "[Autowerte]", "BMW.ETR", "710000.FSE", "BAS.ETR", "ADS.ETR"});
    EXPECT_EQ(dialog->MarkedRow(), -1);
    // With nothing marked Delete does nothing, even though the list has a current row.
    List()->setFocus();
    QTest::keyClick(List(), Qt::Key_Delete);
    // Seven entries after the two additions, less SAP.ETR deleted above, make six.
    EXPECT_EQ(Entries().size(), 6);
    EXPECT_EQ(messages.Count(), 0);
}

// Every change is made at once: "Schließen", Esc and the window's close
// button keep them all.
TEST_F(WatchListDialogTest, CloseKeepsEveryChange) {
    int round = 0;
    for (const char* how : {"button", "escape", "window"}) {
        SCOPED_TRACE(how);
        Open();
        Type(QStringLiteral("neu") + QString::number(++round));
        Click("newValueButton");
        Mark(0);
        Click("removeButton");
        const QStringList changed = Entries();
        Type(QStringLiteral("nicht hinzugefügt"));
        if (QByteArray(how) == "button") {
            QPushButton* close = dialog->findChild<QPushButton*>(QStringLiteral("closeButton"));
            ASSERT_TRUE(close);
            EXPECT_EQ(close->text(), "Schließen");
            QTest::mouseClick(close, Qt::LeftButton);
        } else if (QByteArray(how) == "escape") {
            QTest::keyClick(List(), Qt::Key_Escape);
        } else {
            dialog->close();
        }
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(Entries(), changed); // text typed but not added is dropped
    }
    EXPECT_EQ(Entries().size(), Initial.size());
    EXPECT_FALSE(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)) << "no Abbrechen";
}

// After a Delete the row that took the removed one's place is current: the
// keys move on from there, and nothing else is removed by a second Delete.
TEST_F(WatchListDialogTest, KeysMoveOnFromTheRowThatTookTheRemovedOnesPlace) {
    Open();
    Mark(1); // SAP.ETR
    List()->setFocus();
    QTest::keyClick(List(), Qt::Key_Delete);
    ExpectList({"DAX", "[Autowerte]", "BMW.ETR", "710000.FSE"});
    EXPECT_EQ(dialog->MarkedRow(), -1);
    EXPECT_EQ(List()->currentRow(), 1);
    QTest::keyClick(List(), Qt::Key_Delete); // nothing marked: nothing goes
    EXPECT_EQ(Entries().size(), 4);
    QTest::keyClick(List(), Qt::Key_Down);
    EXPECT_EQ(dialog->MarkedRow(), 2) << "from the current row, not from the top";
    QTest::keyClick(List(), Qt::Key_Delete);
    ExpectList({"DAX", "[Autowerte]", "710000.FSE"});
    EXPECT_EQ(List()->currentRow(), 2);
    QTest::keyClick(List(), Qt::Key_Up);
    EXPECT_EQ(dialog->MarkedRow(), 1);
    // The last row removed: the one above it is current; End marks the last row.
    Mark(2);
    QTest::keyClick(List(), Qt::Key_Delete);
    ExpectList({"DAX", "[Autowerte]"});
    EXPECT_EQ(List()->currentRow(), 1);
    QTest::keyClick(List(), Qt::Key_Home);
    EXPECT_EQ(dialog->MarkedRow(), 0);
    QTest::keyClick(List(), Qt::Key_End);
    EXPECT_EQ(dialog->MarkedRow(), 1);
}

// "Rückgängig" and Ctrl+Z take every step back, one at a time, to the list as
// the editor found it; then there is nothing more to take back.
TEST_F(WatchListDialogTest, UndoTakesEveryStepBackToTheOpeningState) {
    {
        QMutexLocker lock(&watchList.Mutex());
        StockData data;
        data.quantity = 10;
        watchList.entries[1]->SetStockData(data);
        watchList.entries[1]->EditQuote().price = QStringLiteral("123.40");
    }
    Open();
    QPushButton* undoButton = dialog->findChild<QPushButton*>(QStringLiteral("undoButton"));
    ASSERT_TRUE(undoButton);
    EXPECT_EQ(undoButton->text(), "Rückgängig");
    EXPECT_FALSE(undoButton->isEnabled());

    QList<QStringList> states{Entries()};
    Type(QStringLiteral("bas.etr"));
    Click("newValueButton");
    states.append(Entries());
    Type(QStringLiteral("bas.etr"));
    Click("newValueButton"); // already there: no step
    messages.Clear();
    Mark(4);
    Click("moveUpButton");
    states.append(Entries());
    Mark(0);
    Click("moveUpButton"); // past the top: no step
    Type(QStringLiteral("Banken"));
    Click("newCategoryButton");
    states.append(Entries());
    Mark(1); // SAP.ETR, with its quantity and price
    Click("removeButton");
    states.append(Entries());
    messages.Answer(MessageResult::Yes);
    Click("removeAllButton");
    states.append(Entries());
    EXPECT_TRUE(Entries().isEmpty());

    EXPECT_TRUE(undoButton->isEnabled());
    for (int step = int(states.size()) - 2; step >= 0; --step) {
        SCOPED_TRACE(step);
        if (step % 2) {
            Click("undoButton");
        } else {
            List()->setFocus();
            QTest::keyClick(List(), Qt::Key_Z, Qt::ControlModifier);
        }
        EXPECT_EQ(Entries(), states[step]);
        EXPECT_EQ(Rows().size(), states[step].size());
    }
    EXPECT_FALSE(undoButton->isEnabled());
    Click("undoButton"); // nothing left: nothing happens
    ExpectList(Initial);
    QMutexLocker lock(&watchList.Mutex());
    EXPECT_EQ(watchList.entries[1]->GetStockData().quantity, 10.0) << "the removed security came back whole";
    EXPECT_EQ(watchList.entries[1]->Quote().price, "123.40");
}

// The form's changes are steps too.
TEST_F(WatchListDialogTest, UndoTakesBackTheFormsChanges) {
    Open();
    Mark(1);
    QLineEdit* quantity = dialog->Form()->Field(0);
    quantity->setFocus();
    QTest::keyClicks(quantity, "12,5");
    QTest::keyClick(quantity, Qt::Key_Return);
    {
        QMutexLocker lock(&watchList.Mutex());
        EXPECT_EQ(watchList.entries[1]->GetStockData().quantity, 12.5);
    }
    Click("undoButton");
    QMutexLocker lock(&watchList.Mutex());
    EXPECT_FALSE(watchList.entries[1]->GetStockData().Any());
}

TEST_F(WatchListDialogTest, FieldAsksForTheInputPanelWhenFocused) {
    Open();
    List()->setFocus();
    // Opening the dialog may already have given the field the focus and counted a request, so
    // counting starts once the focus is on the list.
    panelRequests = 0;
    QTest::mouseClick(Edit(), Qt::LeftButton);
    // The click both focuses the field and presses in it, but must ask for the panel just once.
    EXPECT_EQ(panelRequests, 1);
    List()->setFocus();
    Edit()->setFocus();
    EXPECT_EQ(panelRequests, 2);
}

TEST_F(WatchListDialogTest, ImportAppendsTheListAndReportsItsErrors) {
    Open();
    pickedFile.clear(); // cancelled: nothing happens
    Click("importButton");
    ExpectList(Initial);
    EXPECT_EQ(messages.Count(), 0);

    pickedFile = FixturePath(QStringLiteral("dialogs/wrong-header.tkl"));
    Click("importButton");
    EXPECT_EQ(messages.Texts(), QStringList{LoadText(IDS_WRONG_LIST_FORMAT)});
    ExpectList(Initial);

    // The recorder keeps collecting, so without this the earlier message would still be in Texts.
    messages.Clear();
    pickedFile = dir.File(QStringLiteral("fehlt.tkl"));
    Click("importButton");
    EXPECT_EQ(messages.Texts(), QStringList{LoadText(IDS_IMPORT_NOT_OPENED)});
    ExpectList(Initial);

    // BMW.ETR, 710000.FSE and SAP.ETR are there already and keep their places; the first heading's name
    // starts with the header line's break.
    messages.Clear();
    pickedFile = FixturePath(QStringLiteral("dialogs/good.tkl"));
    Click("importButton");
    EXPECT_EQ(messages.Count(), 0);
    // Three entries are new. ExpectList takes off only the brackets, so the line break is expected
    // in the row's text as well as in the category name; with it, the heading is not equal to the
    // Autowerte already there.
    ExpectList(Initial + QStringList{"[\nAutowerte]", "[Software]", "SIE.ETR"});
}

// The size and date columns of the file's row in the dialog's detail view,
// once the dialog shows the file's folder.
QStringList GermanColumnsOf(QFileDialog& files, const QString& path) {
    files.setViewMode(QFileDialog::Detail);
    files.setDirectory(QFileInfo(path).absolutePath());
    // This is the object name inside Qt's own file dialog; a native system dialog has no such
    // view, and the result is then empty.
    auto* view = files.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view)
        return {};
    // The dialog's model reads the folder on a thread of its own.
    QStringList columns;
    // The folder is searched anew on each pass, because its rows appear only as the model loads
    // them. If the file never shows up, columns stays empty and the caller's comparison fails.
    WaitFor([&] {
        const QAbstractItemModel* model = view->model();
        const QModelIndex folder = view->rootIndex();
        for (int row = 0; row < model->rowCount(folder); ++row)
            if (model->index(row, 0, folder).data().toString() == QFileInfo(path).fileName()) {
                // In Qt's file system model column 1 is the size and column 3 the date of the last
                // change; column 2, the type, is left out.
                columns = {model->index(row, 1, folder).data().toString(),
                           model->index(row, 3, folder).data().toString()};
                return true;
            }
        return false;
    });
    return columns;
}

TEST_F(WatchListDialogTest, ImportFileDialogIsTitledAndFilteredAndHandsOnThePath) {
    // Built here and not with Open, which would replace the file choice by the hook and keep the
    // real file dialog from appearing.
    dialog = std::make_unique<WatchListDialog>(&watchList);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    const QString good = FixturePath(QStringLiteral("dialogs/good.tkl"));

    // Answer the real file dialog once it is up: first cancel it, then choose a file.
    QString title;
    QStringList filters;
    QStringList columns;
    bool chose = false;
    auto answer = [&](bool choose) {
        // Queued before the click, since the click does not return while the file dialog is open.
        // The parameter is captured by value because answer has returned by the time the timer
        // fires; the other captures are locals of the test and still exist then.
        QTimer::singleShot(0, dialog.get(), [&, choose] {
            // The timer may fire before the file dialog has become the active modal widget.
            WaitFor([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr; });
            auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!files)
                return;
            title = files->windowTitle();
            filters = files->nameFilters();
            // Read in the round that cancels, so that changing the folder and the view does not
            // affect the round that chooses a file.
            if (!choose)
                columns = GermanColumnsOf(*files, good);
            if (choose) {
                files->selectFile(good);
                chose = true;
                // Called by name through the meta-object because accept is protected in
                // QFileDialog.
                QMetaObject::invokeMethod(files, "accept"); // the dialog's own OK
            } else {
                files->reject();
            }
        });
    };
    answer(false);
    Click("importButton");
    // The expected values are taken from the file itself, so they follow a changed fixture as long
    // as it is small enough for its size to be shown in bytes.
    EXPECT_EQ(columns, (QStringList{QStringLiteral("%1 Bytes").arg(QFileInfo(good).size()),
                                    QLocale(QLocale::German, QLocale::Germany)
                                        .toString(QFileInfo(good).lastModified(), QLocale::ShortFormat)}))
        << "size and date in German, whatever the system's locale";
    EXPECT_EQ(title, QStringLiteral("Kursliste importieren"));
    EXPECT_EQ(filters, (QStringList{"Kurslisten (*.tkl)", "Alle Dateien (*)"}));
    ExpectList(Initial);

    answer(true);
    Click("importButton");
    EXPECT_TRUE(chose);
    // The same three additions as in the import through the hook: two headings and SIE.ETR. This
    // shows that the path chosen in the real dialog reaches the import.
    EXPECT_EQ(Entries().size(), Initial.size() + 3);
}
