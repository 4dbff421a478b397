// The main window driven like a user would: taps, tab changes, the menu,
// the keys, the browser start and the close paths.
#include "BrowserCommand.h"
#include "MainDialog.h"
#include "MessageRecorder.h"
#include "OpenInBrowserEvent.h"
#include "QuoteListView.h"
#include "TestDirs.h"
#include "model/StringTable.h"
#include "update/UpdateNotice.h"

#include "WaitFor.h"
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMutexLocker>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

namespace {
// Drives the main window with real mouse and key events and checks what its labels, list, browser
// calls and saved file show afterwards. The fixture writes the configuration, builds the window
// from it and offers taps, tab clicks and a posted finish notice as steps. Tests change the watch
// list directly under its mutex; the list on screen follows only after a finish notice or a tab
// change. The browser is a shell script that appends each address to a file, which the tests read
// back. As that script runs in its own process, they wait for its output instead of reading at
// once.
const QByteArray SampleConfig =
    "<TickoraConfig><Stocks><Category>Autowerte</Category><Stock>714300.FSE</Stock><Stock>RTFB.ETR</Stock>"
    "<Category>US-Werte</Category><Stock>GLRR.NYS</Stock></Stocks><General><NewsName>heise online</NewsName>"
    "<NewsURL>http://127.0.0.1:8580/news/pda/index.html</NewsURL><NewsTSD>heise_pda.tsd</NewsTSD></General>"
    "</TickoraConfig>";

// Members are destroyed in reverse order: the window goes first, while the message recorder and
// the folder it works with are still there. Keep the dialog declared last.
class WindowFixture : public ::testing::Test {
protected:
    TempProgramDir dir{true};
    MessageRecorder messages;
    std::unique_ptr<MainDialog> dialog;

    // The browser: a small program that writes its one argument to a file.
    QString OpenedFile() const { return dir.File("opened.txt"); }
    // Call it with no argument to record addresses, or with another command to test that one; the
    // script is written either way. The script appends, so several starts leave one line each,
    // oldest first.
    void InstallBrowserRecorder(const QString& command = {}) {
        dir.Write("browser.sh", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + OpenedFile().toUtf8() + "\"\n");
        // The script is started as a program of its own, which needs the execute permission.
        QFile::setPermissions(dir.File("browser.sh"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        dir.Write("Settings.ini", "[Hosts]\nSearch=127.0.0.1:9004\n[Browser]\nCommand=" +
                                      (command.isEmpty() ? dir.File("browser.sh") : command).toUtf8() + "\n");
    }
    // Empty content is handled apart because splitting an empty string gives a list with one empty
    // entry, and a wait for a non-empty list would then end before the browser had written
    // anything.
    QStringList Opened() const {
        const QByteArray bytes = dir.Read("opened.txt");
        return bytes.isEmpty() ? QStringList() : QString::fromUtf8(bytes).trimmed().split(QLatin1Char('\n'));
    }

    // A null array leaves Config.xml as it is, or absent; any other content replaces it before the
    // window is built. The three dialogs behind the menu are replaced by functions that do
    // nothing, so that no test hangs in a modal dialog. A test that needs one of them sets its own
    // after this call.
    void Start(const QByteArray& config = SampleConfig) {
        if (!config.isNull())
            dir.Write("Config.xml", config);
        dialog = std::make_unique<MainDialog>();
        dialog->runStockSelection = [](WatchList*) {};
        dialog->runNewsSelection = [](WatchList*) {};
        dialog->runInfo = [] {};
        dialog->show();
        QApplication::processEvents();
    }

    // A missing control is reported with its name, but the null pointer is still returned:
    // ASSERT_NE cannot be used in a function that returns a value. Callers that use the result at
    // once would then crash after the report.
    template <typename T> T* Find(const char* name) const {
        T* w = dialog->findChild<T*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QuoteListView* List() const { return Find<QuoteListView>("quoteList"); }
    QLabel* Label(const char* name) const { return Find<QLabel>(name); }
    QString Shown(const char* name) const { return Label(name)->text(); }

    void ClickTab(int index) {
        QTabBar* tabs = Find<QTabBar>("tabControl");
        QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(index).center());
        QApplication::processEvents();
    }
    // The click goes to the viewport, because the row areas are given in its coordinates and a
    // scroll area receives its mouse events there.
    void TapText(int row) {
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          List()->LabelArea(row).center());
        QApplication::processEvents();
    }
    void TapIcon(int row) {
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, Qt::NoModifier, List()->IconArea(row).center());
        QApplication::processEvents();
    }
    // Stands in for the end of an update: the window gets the same kind of event without any
    // download. postEvent takes ownership of the event, so it must be created with new and not
    // deleted here.
    void PostFinished() {
        QCoreApplication::postEvent(dialog.get(), new QEvent(QEvent::Type(WM_UPDATE_FINISHED)));
        QApplication::processEvents();
    }
    // Changes only the stored figures; call PostFinished() afterwards to see them in the list. The
    // row counts the categories too: with the sample configuration 0 is "Autowerte" and 1 is
    // 714300.FSE. The lock ends with the function, before the window handles the next event.
    void SetQuote(qsizetype row, const QString& price, const QString& change) {
        WatchList& list = dialog->GetWatchList();
        QMutexLocker lock(&list.Mutex());
        QuoteEntry* e = list.entries[row];
        e->EditQuote().price = price;
        e->EditQuote().change = change;
        e->EditQuote().name = QStringLiteral("Nordwagen AG");
        e->EditQuote().time = QStringLiteral("17:35");
        e->EditQuote().high = QStringLiteral("13,10");
        e->EditQuote().low = QStringLiteral("12,05");
        e->EditQuote().wkn = QStringLiteral("714300");
        e->EditQuote().openPrice = QStringLiteral("12,20");
        e->EditQuote().previousClose = QStringLiteral("12,40");
    }
    QStringList RowTexts(int column) const {
        QStringList texts;
        for (int i = 0; i < List()->RowCount(); ++i)
            texts << List()->Text(i, column);
        return texts;
    }
};

TEST_F(WindowFixture, StartsWithTheQuoteListAndEmptyTexts) {
    Start();
    EXPECT_TRUE(dialog->InitDone());
    EXPECT_EQ(dialog->windowTitle(), "Tickora");
    EXPECT_FALSE(dialog->windowIcon().isNull());

    QTabBar* tabs = Find<QTabBar>("tabControl");
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), "Kurse");
    EXPECT_EQ(tabs->tabText(1), "News");
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(dialog->CurrentTab(), 0);

    QuoteListView* list = List();
    // The three columns of the list are shown; the others wait in the heading's menu.
    ASSERT_EQ(list->columnCount(), 3);
    const QStringList headings = {"Name", "Kurs", "Veränderung"};
    // Widths before scaling; ScaledWidth() turns them into the pixels expected on the screen in
    // use.
    const int widths[] = {80, 60, 110};
    for (int c = 0; c < list->columnCount(); ++c)
        EXPECT_FALSE(list->header()->isSectionHidden(c)) << c;
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(list->HeaderText(c), headings[c]);
        // The last one stretches to the right edge.
        if (c < 2)
            EXPECT_EQ(list->columnWidth(c), dialog->ScaledWidth(widths[c]));
        else
            EXPECT_GE(list->columnWidth(c), dialog->ScaledWidth(widths[c]));
        // The role's value also carries the vertical alignment, which the mask removes, so that
        // only left, right or centre is compared.
        EXPECT_EQ(list->Rows().headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).toInt() &
                      Qt::AlignHorizontal_Mask,
                  Qt::AlignLeft);
    }
    // Start of the last column plus its width gives exactly the viewport's width: no gap at the
    // right and nothing to scroll sideways.
    EXPECT_EQ(list->header()->sectionViewportPosition(2) + list->columnWidth(2), list->viewport()->width());
    EXPECT_EQ(RowTexts(0), QStringList({"Autowerte", "714300.FSE", "RTFB.ETR", "US-Werte", "GLRR.NYS"}));
    EXPECT_TRUE(list->Data(0, 0, QuoteListView::CategoryRole).toBool());
    // Categories carry image 0, securities image 1, as the check of row 1 below shows.
    EXPECT_EQ(list->Data(0, 0, QuoteListView::ImageRole).toInt(), 0);
    EXPECT_TRUE(list->Text(0, 1).isEmpty() && list->Text(0, 2).isEmpty());
    EXPECT_FALSE(list->Data(1, 0, QuoteListView::CategoryRole).toBool());
    EXPECT_EQ(list->Data(1, 0, QuoteListView::ImageRole).toInt(), 1);
    EXPECT_TRUE(list->HasRowImages());

    for (const char* name : {"statusLine", "detailLeft", "detailRight", "newsDetail"})
        EXPECT_TRUE(Shown(name).isEmpty()) << name;
    EXPECT_TRUE(Label("statusLine")->isVisible());
    EXPECT_TRUE(Label("detailLeft")->isVisible());
    EXPECT_TRUE(Label("detailRight")->isVisible());
    EXPECT_FALSE(Label("newsDetail")->isVisible());
}

TEST_F(WindowFixture, CommandBarHasTheOptionsMenuAndTheUpdateButton) {
    Start();
    QToolButton* options = Find<QToolButton>("optionsButton");
    // With their mnemonics: Alt+O, then N, K, I or E.
    EXPECT_EQ(options->text(), "&Optionen");
    ASSERT_NE(options->menu(), nullptr);
    QStringList items;
    // Separators have no useful text, so they are noted as "-"; this way the comparison covers
    // their place in the menu as well.
    for (QAction* a : options->menu()->actions())
        items << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(items, QStringList({"&Newsauswahl", "&Kursauswahl", "&Automatisch aktualisieren…",
                                  "Kurs&quellen…", "&Laufband", "-", "&Info", "&Ende"}));

    QToolButton* update = Find<QToolButton>("updateButton");
    EXPECT_EQ(update->toolTip(), "Startet Update");
    EXPECT_EQ(update->accessibleDescription(), "Startet Update");
    EXPECT_FALSE(update->accessibleName().isEmpty());
    EXPECT_FALSE(update->icon().isNull());
    // Above the tab strip and the list.
    EXPECT_LT(update->mapTo(dialog.get(), QPoint(0, 0)).y(),
              Find<QTabBar>("tabControl")->mapTo(dialog.get(), QPoint(0, 0)).y());
    EXPECT_FALSE(Find<QLabel>("banner")->pixmap().isNull());
    // Both can be reached with Tab; F10 opens the menu.
    EXPECT_TRUE(options->focusPolicy() & Qt::TabFocus);
    EXPECT_TRUE(update->focusPolicy() & Qt::TabFocus);
    bool looked = false;
    bool menuShown = false;
    // The timer is set before the key is pressed, because an open menu may run an event loop of
    // its own and hold up keyClick(). The timer fires inside that loop, notes whether the menu is
    // visible and closes it, so that the test can go on.
    QTimer::singleShot(50, [&] {
        looked = true;
        menuShown = options->menu()->isVisible();
        options->menu()->close();
    });
    dialog->activateWindow();
    QTest::keyClick(dialog.get(), Qt::Key_F10);
    // Until the look was taken: a fixed wait may end before a busy machine ran the timer.
    ASSERT_TRUE(WaitFor([&] { return looked; }));
    EXPECT_TRUE(menuShown);
}

TEST_F(WindowFixture, NewsTabShowsTheHeadlinesUnderTheSourceName) {
    Start();
    {
        // The block ends the lock before the tab is clicked, as the window reads the same list
        // when it fills the tab.
        WatchList& list = dialog->GetWatchList();
        QMutexLocker lock(&list.Mutex());
        list.AddNewsItem("Erste Meldung", "http://127.0.0.1:8580/news/1.html");
        list.AddNewsItem("Zweite & letzte Meldung", "/news/2.html");
    }
    ClickTab(1);
    EXPECT_EQ(dialog->CurrentTab(), 1);
    QuoteListView* list = List();
    ASSERT_EQ(list->columnCount(), 1);
    EXPECT_EQ(list->HeaderText(0), "heise online");
    // The headline column runs to the right edge of the list.
    EXPECT_GE(list->columnWidth(0), dialog->ScaledWidth(240));
    EXPECT_EQ(list->columnWidth(0), list->viewport()->width());
    EXPECT_EQ(RowTexts(0), QStringList({"Erste Meldung", "Zweite & letzte Meldung"}));
    for (int i = 0; i < 2; ++i) {
        // Every headline has the image that securities have on the other tab, and none counts as a
        // category.
        EXPECT_EQ(list->Data(i, 0, QuoteListView::ImageRole).toInt(), 1);
        EXPECT_FALSE(list->Data(i, 0, QuoteListView::CategoryRole).toBool());
    }
    TapText(1);
    // The tapped headline appears in the label of the News tab, with its "&" unchanged; the status
    // line, which names a security on the other tab, stays empty.
    EXPECT_EQ(Shown("newsDetail"), "Zweite & letzte Meldung");
    EXPECT_TRUE(Shown("statusLine").isEmpty());
}

TEST_F(WindowFixture, NewsTabWithoutSourceOrHeadlines) {
    Start("<TickoraConfig><Stocks/><General><NewsName></NewsName><NewsURL></NewsURL><NewsTSD></NewsTSD>"
          "</General></TickoraConfig>");
    EXPECT_EQ(List()->RowCount(), 0);
    EXPECT_EQ(List()->columnCount(), 3);
    // There is no row 0 in the empty list: the tap must neither crash nor bring up the text for a
    // security without data.
    TapText(0);
    EXPECT_TRUE(Shown("statusLine").isEmpty());
    ClickTab(1);
    EXPECT_EQ(List()->HeaderText(0), "Noch keine News definiert");
    EXPECT_EQ(List()->RowCount(), 0);
}

TEST_F(WindowFixture, TapsShowTheDetailsOfTheRow) {
    Start();
    SetQuote(1, "12,50", "+0,30");
    // Without this the list would still show the empty figures from the start.
    PostFinished(); // refreshes the list with the new figures
    EXPECT_EQ(List()->Text(1, 1), "12,50");
    EXPECT_EQ(List()->Text(1, 2), "+0,30");

    // SetQuote() filled row 1 only, so this row has no price and gets the notice instead of
    // details.
    TapText(2); // a security without a price
    EXPECT_EQ(Shown("statusLine"), "Noch keine Daten vorhanden.");
    EXPECT_EQ(Shown("detailLeft"), "");
    EXPECT_EQ(Shown("detailRight"), "");

    TapText(1); // with a price
    EXPECT_EQ(Shown("statusLine"), "Nordwagen AG");
    EXPECT_EQ(Shown("detailLeft"), "Zeit: 17:35\nHoch: 13,10\nTief: 12,05\n");
    EXPECT_EQ(Shown("detailRight"), "WKN: 714300\nEröff.: 12,20\nVortag: 12,40\n");

    // Tapped after a row with details, so that empty labels show a clearing and not just the state
    // at the start.
    TapText(0); // a category clears all three
    EXPECT_EQ(Shown("statusLine"), "");
    EXPECT_EQ(Shown("detailLeft"), "");
    EXPECT_EQ(Shown("detailRight"), "");

    // The keys select too, and show the details as a tap does.
    List()->setFocus();
    // The tap before left row 0 selected; one step down reaches row 1, whose name must come back
    // to the status line.
    QTest::keyClick(List(), Qt::Key_Down);
    EXPECT_EQ(Shown("statusLine"), "Nordwagen AG");
}

TEST_F(WindowFixture, TabChangeClearsTheTextsAndSwapsTheDetails) {
    Start();
    SetQuote(1, "12,50", "-0,30");
    PostFinished();
    TapText(1);
    // Makes sure that there is something to clear; otherwise the empty texts after the tab change
    // would prove nothing.
    ASSERT_FALSE(Shown("detailLeft").isEmpty());
    ClickTab(1);
    for (const char* name : {"statusLine", "detailLeft", "detailRight", "newsDetail"})
        EXPECT_TRUE(Shown(name).isEmpty()) << name;
    EXPECT_TRUE(Label("newsDetail")->isVisible());
    EXPECT_FALSE(Label("detailLeft")->isVisible());
    EXPECT_FALSE(Label("detailRight")->isVisible());
    EXPECT_TRUE(Label("statusLine")->isVisible());
    ClickTab(0);
    EXPECT_FALSE(Label("newsDetail")->isVisible());
    EXPECT_TRUE(Label("detailLeft")->isVisible());
    EXPECT_EQ(RowTexts(0).size(), 5);
}

TEST_F(WindowFixture, FinishNoticeShowsTheResultAndRefreshesTheTabShownNow) {
    Start();
    // The tab is opened while there are no headlines, so the one added next can only appear
    // through the refresh that the finish notice brings.
    ClickTab(1);
    {
        WatchList& list = dialog->GetWatchList();
        QMutexLocker lock(&list.Mutex());
        list.AddNewsItem("Neue Meldung", "http://127.0.0.1/1");
        // The window takes the text of the status line from the list, where it is put together
        // with the new data under the same lock.
        list.statusText = LoadText(IDS_UPDATE_FINISHED);
    }
    PostFinished();
    EXPECT_EQ(Shown("statusLine"), "Update beendet.");
    EXPECT_EQ(RowTexts(0), QStringList({"Neue Meldung"}));
}

TEST_F(WindowFixture, OpenRequestsStartTheBrowserWithTheRowsAddress) {
    InstallBrowserRecorder();
    Start();
    {
        // The block ends the lock before any request is sent, since the window needs the list to
        // look up the row's address.
        WatchList& list = dialog->GetWatchList();
        QMutexLocker lock(&list.Mutex());
        list.AddNewsItem("Absolut", "https://example.org/artikel?id=1&x=2");
        list.AddNewsItem("Relativ", "../meldung/42.html");
        list.AddNewsItem("Skript", "javascript:alert(1)");
        list.AddNewsItem("Datei", "file:///etc/passwd");
    }
    // The host comes from the Search entry that InstallBrowserRecorder() wrote to Settings.ini;
    // the row's symbol is appended to the end.
    const QString search = "http://127.0.0.1:9004/de/suche/main.html?searchButton=Exakt&XsearchWPArt=UKN"
                           "&XsearchBoersen=UKN&Xlistlength=40&searchfor=";
    auto open = [&](int row) {
        QCoreApplication::postEvent(dialog.get(), new OpenInBrowserEvent(row));
        QApplication::processEvents();
    };

    // The list has rows 0 to 4, so these two lie just outside it on either side; both are ignored
    // without a message.
    open(-1);
    open(5);
    EXPECT_EQ(messages.Count(), 0);

    // A security: its search page, symbol with its exchange. Had a row outside
    // the list opened anything, it would stand before this one.
    open(1);
    ASSERT_TRUE(WaitFor([&] { return !Opened().isEmpty(); }));
    EXPECT_EQ(Opened(), QStringList{search + "714300.FSE"});
    open(0); // a category is searched like any other symbol
    ASSERT_TRUE(WaitFor([&] { return Opened().size() == 2; }));
    // "-CAT-" is the symbol under which a category is kept in the list.
    EXPECT_EQ(Opened().last(), search + "-CAT-");

    ClickTab(1);
    open(0);
    ASSERT_TRUE(WaitFor([&] { return Opened().size() == 3; }));
    EXPECT_EQ(Opened().last(), "https://example.org/artikel?id=1&x=2");
    // The news page is /news/pda/index.html: ".." leaves its folder pda, so "../meldung/42.html"
    // becomes /news/meldung/42.html on the same host and port.
    open(1); // resolved against the news page's address
    ASSERT_TRUE(WaitFor([&] { return Opened().size() == 4; }));
    EXPECT_EQ(Opened().last(), "http://127.0.0.1:8580/news/meldung/42.html");
    // Only four headlines were added, rows 0 to 3, so this one is ignored silently. That is why
    // just two messages are expected below, one each for the script and the file address.
    open(4);
    open(2); // not web addresses: not opened, message 118
    open(3);
    EXPECT_EQ(messages.Texts(), QStringList(2, "Der Browser konnte nicht gestartet werden."));
    open(0); // after them: the next one opened is this one
    // Waits for at least five and then asks for exactly five: had one of the refused rows been
    // opened, there would be more lines or a different last one.
    ASSERT_TRUE(WaitFor([&] { return Opened().size() >= 5; }));
    EXPECT_EQ(Opened().size(), 5);
    EXPECT_EQ(Opened().last(), "https://example.org/artikel?id=1&x=2");
}

TEST_F(WindowFixture, TapOnAnIconSelectsTheRowAndOpensIt) {
    InstallBrowserRecorder();
    Start();
    SetQuote(1, "12,50", "+0,30");
    PostFinished();
    // One click does both: it selects the row, which fills the status line, and asks for the
    // browser.
    TapIcon(1);
    EXPECT_EQ(Shown("statusLine"), "Nordwagen AG");
    ASSERT_TRUE(WaitFor([&] { return Opened().size() == 1; }));
    EXPECT_TRUE(Opened().first().endsWith("searchfor=714300.FSE"));
    // A tap on the text must open nothing. If it did, RTFB.ETR would stand in the file and the two
    // entries would not be equal.
    TapText(2);
    TapIcon(1); // after the tap on the text: the next one opened is this one
    ASSERT_TRUE(WaitFor([&] { return Opened().size() >= 2; }));
    EXPECT_EQ(Opened(), QStringList(2, Opened().first()));
}

TEST_F(WindowFixture, BrowserThatCannotBeStartedGivesMessage118) {
    // The command names a file that does not exist in the folder, so the start itself fails; the
    // script written beside it is not used.
    InstallBrowserRecorder(dir.File("no-such-browser"));
    Start();
    QCoreApplication::postEvent(dialog.get(), new OpenInBrowserEvent(1));
    QApplication::processEvents();
    EXPECT_EQ(messages.Texts(), QStringList({"Der Browser konnte nicht gestartet werden."}));
}

// A browser command with options: split into words as a shell would, without
// one; the address where %u stands, otherwise last, always one argument.
TEST_F(WindowFixture, BrowserCommandTakesOptions) {
    // The blank in the folder's name makes the path fall apart if a quoted program is not kept as
    // one word.
    ASSERT_TRUE(QDir(dir.Path()).mkdir("mein browser"));
    const QString recorder = dir.File("mein browser/rec");
    // One write per start: the whole line at once.
    dir.Write("mein browser/rec", "#!/bin/sh\nline=\nfor a in \"$@\"; do line=\"$line[$a]\"; done\n"
                                  "printf '%s\\n' \"$line\" >> \"" +
                                      OpenedFile().toUtf8() + "\"\n");
    QFile::setPermissions(recorder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The blank and the quotes must arrive as %20 and %22, so that the address stays one argument,
    // while "&" and "=" are kept.
    const QString link = "https://example.org/a b?x=1&y=\"2\"";
    const QString address = "https://example.org/a%20b?x=1&y=%222%22";
    // The recorder puts each argument in brackets, which shows where one ends and the next begins.
    // In the third case the quoted title stays one argument despite its blank, the three blanks
    // after it separate only once, and %u is replaced inside a word.
    struct {
        QString command;
        QString arguments;
    } cases[] = {
        {'"' + recorder + "\" --new-window", "[--new-window][" + address + "]"},
        {'"' + recorder + "\" --a %u --b", "[--a][" + address + "][--b]"},
        {'"' + recorder + "\" \"--title=Mein Browser\"   --url=%u",
         "[--title=Mein Browser][--url=" + address + "]"},
        {recorder, "[" + address + "]"}, // a path with a blank, as a whole, stays the program
    };
    Start();
    for (const auto& c : cases) {
        // Removes the output of the case before, so that the wait below ends only with a line from
        // this one.
        QFile::remove(OpenedFile());
        // Written while the window is already open: each case passes only if StartBrowser() uses
        // the command now in the file, not one kept from an earlier call.
        dir.Write("Settings.ini",
                  "[Hosts]\nSearch=127.0.0.1:9004\n[Browser]\nCommand=" + c.command.toUtf8() + "\n");
        EXPECT_TRUE(MainDialog::StartBrowser(link)) << c.command.toStdString();
        ASSERT_TRUE(WaitFor([&] { return !Opened().isEmpty(); })) << c.command.toStdString();
        EXPECT_EQ(Opened().join('|').toStdString(), c.arguments.toStdString()) << c.command.toStdString();
    }
    EXPECT_EQ(messages.Count(), 0);
}

// A command that hands the link to a shell: the link arrives percent-encoded,
// nothing of it runs.
TEST_F(WindowFixture, BrowserCommandThroughAShellRunsNothingOfTheLink) {
    // A file that must never appear: each "touch" in the link would create it if the shell ran
    // that part, whether through $( ), a semicolon, backticks or a pipe.
    const QString ran = dir.File("ran");
    const QString link = "http://example.org/$(touch " + ran + ")/a;touch${IFS}" + ran + "?q=`touch " + ran +
                         "`&x='|touch " + ran + "'#$(id)";
    Start();
    // %u stands without quotes inside the shell's command line, so the shell would interpret any
    // special character left in the address.
    dir.Write("Settings.ini",
              "[Browser]\nCommand=sh -c \"printf '%s\\n' %u >> " + OpenedFile().toUtf8() + "\"\n");
    // True only says that the shell could be started; what it did with the link shows in the two
    // files.
    EXPECT_TRUE(MainDialog::StartBrowser(link));
    ASSERT_TRUE(WaitFor([&] { return !Opened().isEmpty(); }));
    const QString arrived = Opened().join('|');
    EXPECT_EQ(arrived, BrowserCommand::EncodedAddress(link, true));
    // Checked apart from the comparison above, which would also pass if EncodedAddress() itself
    // left one of these characters. "&" is among them because it would end the command in a shell,
    // although it is kept when the browser is started directly.
    for (const char* c : {"$", "(", ")", ";", "`", "'", "|", " ", "&"})
        EXPECT_FALSE(arrived.contains(QLatin1String(c))) << c << " in " << arrived.toStdString();
    EXPECT_TRUE(arrived.startsWith("http://example.org/%24%28touch%20")) << arrived.toStdString();
    EXPECT_FALSE(QFile::exists(ran));
}

TEST_F(WindowFixture, SelectionDialogsRefreshTheList) {
    Start();
    int stockRuns = 0;
    // Replaces the empty function from Start(). It changes the list as the real dialog would,
    // taking the lock itself, and checks that the window hands over its own list and not a copy.
    dialog->runStockSelection = [&](WatchList* list) {
        ++stockRuns;
        EXPECT_EQ(list, &dialog->GetWatchList());
        QMutexLocker lock(&list->Mutex());
        list->FindOrAddStock("803200.FSE");
    };
    dialog->runNewsSelection = [&](WatchList* list) {
        QMutexLocker lock(&list->Mutex());
        list->newsName = "Neue Quelle";
    };
    QToolButton* options = Find<QToolButton>("optionsButton");
    // The menu entry calls the function and refreshes the list before trigger() returns, so the
    // new stock can be checked at once.
    options->menu()->actions().at(1)->trigger(); // "Kursauswahl"
    EXPECT_EQ(stockRuns, 1);
    EXPECT_EQ(RowTexts(0).last(), "803200.FSE");
    // The name of the source is the heading of the News tab, so that tab must be open to see the
    // change.
    ClickTab(1);
    options->menu()->actions().at(0)->trigger(); // "Newsauswahl"
    EXPECT_EQ(List()->HeaderText(0), "Neue Quelle");
}

// What a screen reader finds: every control with its text or a name, the
// update button with its prompt, the list as a table of rows and columns.
TEST_F(WindowFixture, ControlsAreReadableByAScreenReader) {
    Start();
    SetQuote(1, "12,50", "+0,30");
    PostFinished();
    auto* update = QAccessible::queryAccessibleInterface(Find<QToolButton>("updateButton"));
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(update->role(), QAccessible::Button);
    EXPECT_FALSE(update->text(QAccessible::Name).isEmpty());
    EXPECT_EQ(update->text(QAccessible::Description), "Startet Update");
    EXPECT_EQ(
        QAccessible::queryAccessibleInterface(Find<QToolButton>("optionsButton"))->text(QAccessible::Name),
        "Optionen");
    auto* banner = QAccessible::queryAccessibleInterface(Find<QLabel>("banner"));
    EXPECT_EQ(banner->text(QAccessible::Name), "Tickora");

    auto* tabs = QAccessible::queryAccessibleInterface(Find<QTabBar>("tabControl"));
    ASSERT_NE(tabs, nullptr);
    QStringList tabNames;
    // The children of a tab bar also include its scroll buttons, so only those with the role of a
    // tab are collected.
    for (int i = 0; i < tabs->childCount(); ++i)
        if (tabs->child(i)->role() == QAccessible::PageTab)
            tabNames << tabs->child(i)->text(QAccessible::Name);
    EXPECT_EQ(tabNames, QStringList({"Kurse", "News"}));

    auto* list = QAccessible::queryAccessibleInterface(List());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->text(QAccessible::Name), "Kurse");
    // A screen reader reads cells through this interface; here row 0 is the first category, not
    // the headings, which columnDescription() gives.
    QAccessibleTableInterface* table = list->tableInterface();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rowCount(), 5);
    EXPECT_EQ(table->columnDescription(2), "Veränderung");
    EXPECT_EQ(table->cellAt(1, 0)->text(QAccessible::Name), "714300.FSE");
    EXPECT_EQ(table->cellAt(1, 1)->text(QAccessible::Name), "12,50");
    EXPECT_EQ(table->cellAt(1, 2)->text(QAccessible::Name), "+0,30");

    TapText(1);
    auto* status = QAccessible::queryAccessibleInterface(Label("statusLine"));
    // The name of the label is the text it shows at the moment, so it changes with the tap; what
    // the line is for has to be in the description.
    EXPECT_EQ(status->text(QAccessible::Name), "Nordwagen AG");
    EXPECT_FALSE(status->text(QAccessible::Description).isEmpty());
}

// How the window ends: "Ende", the close button and a close request save;
// Escape does nothing; the program's own Cancel ends without saving.
TEST_F(WindowFixture, EndingTheWindow) {
    // ends tells whether the window is gone afterwards, saves whether the added stock reached
    // Config.xml. The two are separate because Cancel ends the window without saving.
    struct Case {
        const char* how;
        std::function<void(MainDialog&)> act;
        bool ends;
        bool saves;
    };
    const QList<Case> cases = {
        {"Ende", [](MainDialog& d) { d.findChild<QAction*>("endAction")->trigger(); }, true, true},
        {"close button", [](MainDialog& d) { d.windowHandle()->close(); }, true, true},
        {"close request", [](MainDialog& d) { d.close(); }, true, true},
        {"Escape", [](MainDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, false, false},
        {"Escape in the list",
         [](MainDialog& d) { QTest::keyClick(d.findChild<QuoteListView*>(), Qt::Key_Escape); }, false, false},
        {"program Cancel", [](MainDialog& d) { d.reject(); }, true, false},
    };
    for (const Case& c : cases) {
        // Writes the sample configuration again, so that a stock saved by the case before cannot
        // be taken for one saved by this case.
        Start();
        {
            WatchList& list = dialog->GetWatchList();
            QMutexLocker lock(&list.Mutex());
            // This symbol is not in the sample configuration; finding it in the file therefore
            // proves that the list was saved.
            list.FindOrAddStock("NEU.ETR");
        }
        c.act(*dialog);
        QApplication::processEvents();
        EXPECT_EQ(!dialog->isVisible(), c.ends) << c.how;
        EXPECT_EQ(dir.Read("Config.xml").contains("<Stock>NEU.ETR</Stock>"), c.saves) << c.how;
        EXPECT_EQ(messages.Count(), 0) << c.how;
        // Destroys the window before the next Start(): otherwise the new one would be built while
        // the old one still exists, which two of the cases leave open.
        dialog.reset();
    }
}

// A command bar that cannot be built: the window ends at once, and the stored
// list is not overwritten by the empty one.
class WindowWithoutCommandBar : public MainDialog {
protected:
    // A virtual call made in the constructor of MainDialog would not reach this override; it takes
    // effect only because the window builds its bar after construction.
    bool BuildCommandBar() override { return false; }
};

TEST_F(WindowFixture, CommandBarFailureEndsTheWindowWithoutTouchingTheConfiguration) {
    // Start() is not used here, since it would build a plain MainDialog; the configuration is
    // therefore written by hand.
    dir.Write("Config.xml", SampleConfig);
    WindowWithoutCommandBar window;
    window.show();
    // The window is not closed by the test: it must hide itself once the event loop runs.
    ASSERT_TRUE(WaitFor([&] { return !window.isVisible(); }));
    EXPECT_FALSE(window.InitDone());
    EXPECT_EQ(window.result(), QDialog::Rejected);
    // The list was not loaded from the file. Saving it now would replace five entries with none,
    // which the comparison at the end would show.
    EXPECT_EQ(window.GetWatchList().entries.size(), 0);
    window.close(); // a later close request saves nothing either
    // Compares the whole file byte for byte, so even a rewrite with the same stocks in another
    // layout would be noticed.
    EXPECT_EQ(dir.Read("Config.xml"), SampleConfig);
}
} // namespace

namespace {
// Figures that a source of a [Services] list delivered name it in the details.
TEST_F(WindowFixture, DetailsNameTheSourceThatDeliveredTheFigures) {
    Start();
    // SetQuote() leaves the source empty, which is why the details in the other tests have no line
    // for it; the block below adds it.
    SetQuote(1, "12,50", "+0,30");
    {
        WatchList& list = dialog->GetWatchList();
        QMutexLocker lock(&list.Mutex());
        list.entries[1]->EditQuote().source = QStringLiteral("Yahoo Finance (Chart)");
        list.entries[1]->EditQuote().sourceId = QStringLiteral("yahoo_chart");
    }
    PostFinished();
    TapText(1);
    // The name of the source makes a fourth line after the three usual ones; its sourceId does not
    // appear.
    EXPECT_EQ(Shown("detailRight"),
              "WKN: 714300\nEröff.: 12,20\nVortag: 12,40\nQuelle: Yahoo Finance (Chart)\n");
}
} // namespace
