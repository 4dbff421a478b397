// The window's first start without a list, a list that cannot be read, and
// Qt's own texts in German.
#include "MainDialog.h"
#include "MessageRecorder.h"
#include "QuoteListView.h"
#include "TestDirs.h"
#include "WaitFor.h"
#include "model/Message.h"

#include <QAccessible>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMutexLocker>
#include <QPushButton>
#include <QSettings>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// Checks how the window starts when Config.xml is missing or cut off, and that Qt's own buttons
// and menus speak German. Start() builds the window from whatever lies in the temporary program
// folder, so a test writes its files first and calls Start() afterwards. MessageRecorder collects
// the messages, except where a test puts its own handler in its place to look at the window at the
// moment of the message. Closing the window writes the list back, and the tests then read the
// result from the folder.
class StartFixture : public ::testing::Test {
protected:
    TempProgramDir dir{true};
    MessageRecorder messages;
    std::unique_ptr<MainDialog> dialog;

    void Start() {
        dialog = std::make_unique<MainDialog>();
        dialog->show();
        QApplication::processEvents();
    }
    QFrame* Hint() const { return dialog->findChild<QFrame*>("firstStartHint"); }
};

TEST_F(StartFixture, FirstStartShowsAHintAndLoadsTheSampleList) {
    ASSERT_FALSE(QFile::exists(dir.File("Config.xml")));
    {
        // A tab left from elsewhere does not count on a first start.
        QSettings settings(dir.UserConfigDir() + "/tickora/tickora.ini", QSettings::IniFormat);
        settings.setValue("Window/Tab", 1);
    }
    Start();
    // Lets the event loop run a little longer, so that a message posted late would still be
    // counted by the next check.
    QTest::qWait(50);
    EXPECT_EQ(messages.Count(), 0) << messages.Texts().join(" | ").toStdString();
    EXPECT_EQ(dialog->CurrentTab(), 0);
    ASSERT_NE(Hint(), nullptr);
    EXPECT_TRUE(Hint()->isVisible());
    EXPECT_EQ(
        dialog->findChild<QLabel*>("firstStartText")->text(),
        "Noch keine Werte. Über Optionen → Kursauswahl Werte hinzufügen oder eine Kursliste importieren.");
    auto* button = dialog->findChild<QPushButton*>("sampleListButton");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name), "Beispielliste laden");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(button)->role(), QAccessible::Button);

    // Not on "News".
    dialog->findChild<QTabBar*>("tabControl")->setCurrentIndex(1);
    EXPECT_FALSE(Hint()->isVisible());
    dialog->findChild<QTabBar*>("tabControl")->setCurrentIndex(0);
    EXPECT_TRUE(Hint()->isVisible());

    // The hint names the sample list's news source, a feed of today, which comes with it.
    EXPECT_EQ(dialog->findChild<QLabel*>("firstStartNews")->text(),
              "Die Beispielliste bringt als Nachrichtenquelle den Feed tagesschau.de Wirtschaft mit.");
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(Hint()->isVisible());
    EXPECT_GT(dialog->findChild<QuoteListView*>("quoteList")->RowCount(), 3);
    EXPECT_EQ(dialog->GetWatchList().newsUrl, "https://www.tagesschau.de/wirtschaft/index~rss2.xml");
    EXPECT_EQ(messages.Count(), 0);
    // There was no Config.xml at the start, so a stock found in it afterwards can only come from
    // saving the sample list on close.
    dialog->close();
    EXPECT_TRUE(dir.Read("Config.xml").contains("<Stock>"));
}

TEST_F(StartFixture, ListThatCannotBeReadIsReportedOnceTheWindowIsVisible) {
    dir.Write("Config.xml", "<TickoraConfig><Stocks><Stock>714300.FSE</Stock>"); // cut off
    bool visibleWhenShown = false;
    int shown = 0;
    QString text;
    // The lambda holds references to local variables, so the former handler, which this call
    // returns, must be put back before the test ends.
    const MessageHandler recorder = SetMessageHandler([&](const QString& t, MessageIcon, MessageButtons) {
        ++shown;
        text = t;
        // The pointer is still null while make_unique runs the constructor: a message from there
        // gives false instead of a crash. isVisible() is already true once show() was called, so
        // isExposed() is asked as well, which tells whether the window system really shows the
        // window.
        visibleWhenShown =
            dialog && dialog->isVisible() && dialog->windowHandle() && dialog->windowHandle()->isExposed();
        return MessageResult::Ok;
    });
    Start();
    ASSERT_TRUE(WaitFor([&] { return shown > 0; }));
    // Time for a second message, which would make the count 2.
    QTest::qWait(50);
    SetMessageHandler(recorder);
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(visibleWhenShown);
    EXPECT_EQ(text, "Konnte Konfigurationsdatei nicht öffnen !\n"
                    "Die Datei wird beim Beenden als Config.xml.bak aufbewahrt.");
    // No first-start hint for a list that is there.
    EXPECT_FALSE(dialog->findChild<QFrame*>("firstStartHint")->isVisible());
    dialog->close();
    EXPECT_EQ(dir.Read("Config.xml.bak"), "<TickoraConfig><Stocks><Stock>714300.FSE</Stock>");
}

// Qt's own texts, as the program's dialogs and fields show them.
TEST(GermanTexts, QtsOwnTextsAreGerman) {
    // No translator is installed here: one must already be active in the application for the
    // German texts to appear.
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text().remove('&'), "Abbrechen");
    QMessageBox question(QMessageBox::Question, "Tickora", "?", QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(question.button(QMessageBox::Yes)->text().remove('&'), "Ja");
    EXPECT_EQ(question.button(QMessageBox::No)->text().remove('&'), "Nein");

    QLineEdit field;
    std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    QStringList items;
    // A menu text can hold a mnemonic and, after a tab, the shortcut: "&Undo\tCtrl+Z" is cut down
    // to "Undo" before the comparison.
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            items << a->text().remove('&').section('\t', 0, 0);
    EXPECT_TRUE(items.contains("Rückgängig")) << items.join(", ").toStdString();
    EXPECT_TRUE(items.contains("Alles auswählen")) << items.join(", ").toStdString();
    EXPECT_FALSE(items.contains("Undo"));
}
} // namespace
