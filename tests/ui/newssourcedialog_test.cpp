/*
 * Drives a real NewsSourceDialog with simulated mouse and keyboard input and checks what it shows
 * against what it leaves in the WatchList. The fixture fills a temporary Settings.ini and the list
 * first, then Open builds the dialog on that list. From there the tests compare two views of the
 * same three values: the text in the edits and the source held by the list under its mutex. A
 * picked provider reaches the list at once, while typed text reaches it only through OK, so most
 * tests turn on when the two views differ.
 */
#include "NewsSourceDialog.h"

#include "TestDirs.h"
#include "model/WatchList.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMutexLocker>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {
// With TICKORA_SHOTS set to a directory, the rendered dialog is kept there as a PNG.
void KeepShot(QWidget* widget, const char* name) {
    // An unset variable reads as an empty string, so a normal run renders and writes nothing.
    const QString dir = qEnvironmentVariable("TICKORA_SHOTS");
    if (!dir.isEmpty())
        widget->grab().save(dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
}

// GoogleTest builds a new fixture for each test, so the settings, the list and the panel counter
// never carry over from one test to another.
class NewsSourceDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Hosts of our own, so that the addresses show where each part comes from.
        WriteSettings("[Hosts]\nHeise=heise.test\nComdirect=informer.test\n"
                      "ZdfMsnbc=zdf.test:8081\nWallstreetOnline=wo.test\n");
        watchList.newsName = QStringLiteral("Eigene Quelle");
        watchList.newsUrl = QStringLiteral("http://example.test/feed.xml");
        watchList.newsTsd = QString();
        watchList.AddNewsItem(QStringLiteral("Alte Meldung"), QStringLiteral("http://example.test/1"));
    }

    // A test that needs other hosts calls this before Open, after SetUp has already written the
    // default ones.
    void WriteSettings(const char* text) { dir.Write(QStringLiteral("Settings.ini"), QByteArray(text)); }

    // May be called repeatedly in one test: the assignment destroys the previous dialog, so widget
    // pointers fetched from it must not be used afterwards. The panel hook is set before show(),
    // so focus given while the window opens is counted too.
    NewsSourceDialog* Open() {
        dialog = std::make_unique<NewsSourceDialog>(&watchList);
        dialog->showInputPanel = [this] { ++panelRequests; };
        dialog->show();
        // EXPECT rather than ASSERT, because the fatal macros return without a value and do not
        // compile in a function that returns a pointer.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        // Focus goes only to an active window (the focus tests need it).
        dialog->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        return dialog.get();
    }

    // Looks the field up in the current dialog on every call, which keeps it valid after a second
    // Open. An unknown name gives a null pointer.
    QLineEdit* Edit(const char* name) const { return dialog->findChild<QLineEdit*>(QLatin1String(name)); }
    QComboBox* Providers() const { return dialog->findChild<QComboBox*>(QStringLiteral("providerList")); }
    QPushButton* Button(QDialogButtonBox::StandardButton which) const {
        return dialog->findChild<QDialogButtonBox*>()->button(which);
    }

    // Picks a row the way a user does: open the list, click the row.
    void Pick(int row) {
        // The ASSERTs below leave only Pick, not the calling test, which goes on with its own
        // checks.
        QComboBox* combo = Providers();
        combo->showPopup();
        QAbstractItemView* view = combo->view();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
        // The list ignores the release of the click that opened it for a moment.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        const QModelIndex index = view->model()->index(row, 0);
        // A row outside the visible part of the list has a rectangle outside the viewport, and the
        // click would miss it. This matters for the last of the 13 providers.
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
        ASSERT_FALSE(view->isVisible());
        ASSERT_EQ(combo->currentIndex(), row);
    }

    // The defaulted comparison covers all three strings, and GoogleTest finds PrintTo through the
    // argument's type, so a failed EXPECT_EQ prints readable text.
    struct Source {
        QString name, url, tsd;
        bool operator==(const Source&) const = default;
        friend void PrintTo(const Source& s, std::ostream* os) {
            *os << '{' << s.name.toStdString() << " | " << s.url.toStdString() << " | " << s.tsd.toStdString()
                << '}';
        }
    };
    // The strings are copied into the result before the lock is released. Do not call this while
    // already holding the list's mutex.
    Source Stored() const {
        QMutexLocker lock(&watchList.Mutex());
        return {watchList.newsName, watchList.newsUrl, watchList.newsTsd};
    }
    Source Shown() const {
        return {Edit("nameEdit")->text(), Edit("urlEdit")->text(), Edit("tsdEdit")->text()};
    }

    TempProgramDir dir;
    WatchList watchList;
    // Declared after watchList so that it is destroyed first: the dialog was given a pointer to
    // that list.
    std::unique_ptr<NewsSourceDialog> dialog;
    int panelRequests = 0;
};

} // namespace

TEST_F(NewsSourceDialogTest, OpensWithTheCurrentSourceAndNoProviderSelected) {
    Open();
    EXPECT_EQ(Shown().name, QStringLiteral("Eigene Quelle"));
    EXPECT_EQ(Shown().url, QStringLiteral("http://example.test/feed.xml"));
    EXPECT_EQ(Shown().tsd, QString());
    EXPECT_EQ(Edit("tsdEdit")->placeholderText(), QStringLiteral("leer lassen für RSS/Atom-Feeds"));

    QComboBox* combo = Providers();
    EXPECT_EQ(combo->currentIndex(), -1);
    EXPECT_EQ(combo->currentText(), QString());
    const QStringList expected = {
        "Heise News",   "Teledata Finanznews", "ZDF MSNBC",        "w:o Marktberichte",
        "w:o Exclusiv", "w:o Finanznews",      "w:o Trading News", "w:o Chartanalysen",
        "w:o Ad-Hoc",   "w:o Presseschau",     "w:o Neuer Markt",  "w:o Internet Research",
        "w:o ZDNET",
    };
    QStringList shown;
    for (int i = 0; i < combo->count(); ++i)
        shown.append(combo->itemText(i));
    EXPECT_EQ(shown, expected);
    KeepShot(dialog.get(), "newssource");
}

TEST_F(NewsSourceDialogTest, EachProviderGivesItsNameScriptAndAddressAtOnce) {
    struct Row {
        int index;
        const char* name;
        const char* tsd;
        const char* url;
    };
    // The addresses combine the hosts from SetUp with a fixed path. Row 1 shows a port being added
    // (informer.test becomes informer.test:9004), row 2 a port taken from the setting
    // (zdf.test:8081).
    const Row rows[] = {
        {0, "Heise News", "heise_pda.tsd", "http://heise.test/pda/newsticker/"},
        {1, "Teledata Finanzews", "afxnews.tsd", "http://informer.test:9004/de/news/alle/main.html"},
        {2, "ZDF MSNBC", "zdf.tsd", "http://zdf.test:8081/modules/ticker/ticker.txt"},
        {3, "w:o Marktberichte", "wso.tsd", "http://wo.test/ws/news/news/main.php?action=overview&id=5"},
        {4, "w:o Exclusiv", "wso.tsd", "http://wo.test/ws/news/news/main.php?action=overview&id=8"},
        {5, "w:o Finanznews", "wso.tsd", "http://wo.test/ws/news/news/main.php?action=overview&id=6"},
        {6, "w:o Trading News", "wso.tsd", "http://wo.test/ws/news/news/main.php?action=overview&id=19"},
        {7, "w:o Chartanalysen", "wso.tsd", "http://wo.test/ws/news/news/main.php?action=overview&id=10"},
        {8, "w:o Ad-Hoc", "wso.tsd", "http://wo.test/ws/news/news/main.php?action=overview&id=11"},
        {9, "w:o Presseschau", "wso.tsd", "http://wo.test/ws/news/news/main.php?action=overview&id=12"},
        {10, "w:o Neuer Markt", "wso.tsd", "http://wo.test/ws/news/news/main.php?action=segment&id=4"},
        {11, "w:o Internet Research", "wso.tsd", "http://wo.test/ws/news/news/main.php?action=branche&id=85"},
        {12, "w:o ZDNET", "wso.tsd", "http://wo.test/ws/news/news/main.php?action=overview&id=13"},
    };
    Open();
    // One dialog serves all rows, so every pick must also replace whatever the previous one left
    // in the three fields.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.index);
        Pick(row.index);
        const Source expected{QString::fromUtf8(row.name), QString::fromUtf8(row.url),
                              QString::fromUtf8(row.tsd)};
        EXPECT_EQ(Shown(), expected);
        EXPECT_EQ(Stored(), expected); // stored while the dialog is still open
    }
}

TEST_F(NewsSourceDialogTest, WoPagesDoNotPileUpOnTheBaseAddress) {
    Open();
    Pick(10); // w:o Neuer Markt
    EXPECT_EQ(Stored().url, QStringLiteral("http://wo.test/ws/news/news/main.php?action=segment&id=4"));
    Pick(4); // w:o Exclusiv
    EXPECT_EQ(Stored().url, QStringLiteral("http://wo.test/ws/news/news/main.php?action=overview&id=8"));
    // A typed address is replaced as well, not extended.
    Edit("urlEdit")->setFocus();
    QTest::keyClicks(Edit("urlEdit"), QStringLiteral("/mehr"));
    // Row 4 is already the current one, so the index does not change here. The address must still
    // be written again, which a reaction to index changes alone would not do.
    Pick(4);
    EXPECT_EQ(Shown().url, QStringLiteral("http://wo.test/ws/news/news/main.php?action=overview&id=8"));
}

TEST_F(NewsSourceDialogTest, InformerPortComesFromTheSettingWhenItNamesOne) {
    WriteSettings("[Hosts]\nComdirect=informer.test:9100\n");
    Open();
    Pick(1);
    // The port named in the setting, 9100, takes the place of 9004 instead of being followed by
    // it.
    EXPECT_EQ(Stored().url, QStringLiteral("http://informer.test:9100/de/news/alle/main.html"));
    EXPECT_EQ(Stored().name, QStringLiteral("Teledata Finanzews"));
}

TEST_F(NewsSourceDialogTest, PickThenCancelKeepsThePickButNotTheTyping) {
    Open();
    Pick(0);
    const Source picked = Stored();
    QTest::keyClicks(Edit("nameEdit"), QStringLiteral(" getippt"));
    QTest::mouseClick(Button(QDialogButtonBox::Cancel), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(Stored(), picked);
    EXPECT_EQ(Stored().name, QStringLiteral("Heise News"));
    EXPECT_EQ(watchList.newsItems.size(), 1); // the headlines stay until the next update
}

TEST_F(NewsSourceDialogTest, TypedSourceIsStoredByOkOnly) {
    const Source before = Stored();
    const Source typed{"Mein Feed", "http://127.0.0.1:9/rss.xml", "meins.tsd"};
    auto typeAll = [this, &typed] {
        // The explicit pair in the first element fixes the type, which lets the other two be
        // written as plain braces.
        for (auto [name, text] :
             {std::pair{"nameEdit", typed.name}, {"urlEdit", typed.url}, {"tsdEdit", typed.tsd}}) {
            QLineEdit* edit = Edit(name);
            edit->setFocus();
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Backspace);
            QTest::keyClicks(edit, text);
        }
    };

    Open();
    typeAll();
    EXPECT_EQ(Shown(), typed);
    EXPECT_EQ(Stored(), before); // nothing before the dialog ends
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(Stored(), before);

    Open();
    // The discarded typing must not come back: a new dialog starts from the list's values.
    EXPECT_EQ(Shown(), before);
    typeAll();
    QTest::mouseClick(Button(QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(Stored(), typed);

    // Emptied fields are stored as they are, too.
    Open();
    for (const char* name : {"nameEdit", "urlEdit", "tsdEdit"})
        Edit(name)->clear();
    QTest::mouseClick(Button(QDialogButtonBox::Ok), Qt::LeftButton);
    // A default Source holds null strings, which QString compares as equal to empty ones.
    EXPECT_EQ(Stored(), Source{});
}

TEST_F(NewsSourceDialogTest, EachFieldAsksForTheInputPanelWhenFocused) {
    Open();
    // Opening may already have focused a field and raised the counter, so counting starts here.
    panelRequests = 0;
    for (const char* name : {"nameEdit", "urlEdit", "tsdEdit"}) {
        SCOPED_TRACE(name);
        const int before = panelRequests;
        // Moves the focus away first; clicking a field that already has it would bring no new
        // focus event.
        Providers()->setFocus();
        QTest::mouseClick(Edit(name), Qt::LeftButton);
        EXPECT_TRUE(Edit(name)->hasFocus());
        EXPECT_EQ(panelRequests, before + 1);
    }
    Providers()->setFocus();
    EXPECT_EQ(panelRequests, 3); // leaving a field asks for nothing
}

namespace {
// The feeds of today: each pick takes the feed over as the news source, read
// as a feed (no script), at its publisher's https address.
TEST_F(NewsSourceDialogTest, TheFeedsOfTodayAreOfferedAndTakenOverAsFeeds) {
    Open();
    auto* feeds = dialog->findChild<QComboBox*>(QStringLiteral("todaysFeedList"));
    ASSERT_NE(feeds, nullptr);
    QStringList names;
    for (int i = 0; i < feeds->count(); ++i)
        names.append(feeds->itemText(i));
    // Checks only that these four are present, so further feeds can be added without changing the
    // test.
    for (const char* expected :
         {"tagesschau.de Wirtschaft", "heise online", "SPIEGEL Wirtschaft", "FAZ Wirtschaft"})
        EXPECT_TRUE(names.contains(QString::fromUtf8(expected))) << expected;
    for (int i = 0; i < feeds->count(); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        // Calls the handler directly, since Pick works on the provider list only.
        dialog->OnTodaysFeedSelected(i);
        EXPECT_EQ(Edit("nameEdit")->text(), names[i]);
        EXPECT_TRUE(Edit("urlEdit")->text().startsWith(QStringLiteral("https://www.")));
        EXPECT_TRUE(Edit("tsdEdit")->text().isEmpty());
        // The members are read directly under this lock, as Stored() would lock the same mutex a
        // second time.
        QMutexLocker lock(&watchList.Mutex());
        EXPECT_EQ(watchList.newsUrl, Edit("urlEdit")->text());
        EXPECT_TRUE(watchList.newsTsd.isEmpty());
    }
}
} // namespace
