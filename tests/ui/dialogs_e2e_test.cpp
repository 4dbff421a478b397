// The Optionen dialogs through the main window, against the market simulator:
// build a watch list in the editor, update it, choose a news source, update
// the headlines, look at the Info box, end with "Ende" and read Config.xml back.
#include "AboutDialog.h"
#include "MainDialog.h"
#include "MarketSimulator.h"
#include "MessageRecorder.h"
#include "NewsSourceDialog.h"
#include "QuoteListView.h"
#include "TestDirs.h"
#include "WatchListDialog.h"
#include "model/QuoteEntry.h"
#include "model/WatchList.h"
#include "storage/ConfigFile.h"

#include "WaitFor.h"
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMutexLocker>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include <gtest/gtest.h>
#include <memory>

namespace {

// Runs work on the modal dialog of type D once the menu command has opened it;
// returns whether that happened.
template <class D> bool WhileOpen(QAction* command, const std::function<void(D*)>& work) {
    bool ran = false;
    QTimer::singleShot(0, [&] {
        if (!WaitFor([] { return qobject_cast<D*>(QApplication::activeModalWidget()) != nullptr; }, 5000))
            return;
        D* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
        ran = true;
        work(dialog);
        if (dialog->isVisible()) // a failed step must not leave the test waiting in exec()
            dialog->reject();
    });
    command->trigger();
    return ran;
}

void ClickOk(QDialog* dialog) {
    QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
}

class DialogsEndToEnd : public ::testing::Test {
protected:
    TempProgramDir dir{true};
    MarketSimulator market{{"--time", QString::number(MarketSimulator::FrozenTime)}};
    MessageRecorder messages;
    std::unique_ptr<MainDialog> window;

    void SetUp() override {
        ASSERT_TRUE(market.IsRunning()) << market.StartError().toStdString();
        market.WriteSettings(dir.Path());
        dir.Write("Config.xml", "<TickoraConfig><Stocks></Stocks><General><NewsName></NewsName>"
                                "<NewsURL></NewsURL><NewsTSD></NewsTSD></General></TickoraConfig>");
        window = std::make_unique<MainDialog>();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    QAction* Command(const char* name) const {
        QMenu* menu = window->findChild<QMenu*>("optionsMenu");
        return menu ? menu->findChild<QAction*>(QLatin1String(name)) : nullptr;
    }
    QuoteListView* List() const { return window->findChild<QuoteListView*>("quoteList"); }
    QString Status() const { return window->findChild<QLabel*>("statusLine")->text(); }
    QStringList Column(int c) const {
        QStringList texts;
        for (int i = 0; i < List()->RowCount(); ++i)
            texts << List()->Text(i, c);
        return texts;
    }
    bool Update() {
        QTest::mouseClick(window->findChild<QToolButton*>("updateButton"), Qt::LeftButton);
        return WaitFor([&] { return Status() == "Update beendet."; });
    }
};

void Type(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    QTest::keyClicks(edit, text);
}
} // namespace

TEST_F(DialogsEndToEnd, EditUpdatePickNewsUpdateAndEndKeepsItAll) {
    for (const char* name : {"stockSelectionAction", "newsSelectionAction", "infoAction", "endAction"})
        ASSERT_TRUE(Command(name)) << name;

    // 1. The editor: headings and securities, typed as a user would.
    ASSERT_TRUE(WhileOpen<WatchListDialog>(Command("stockSelectionAction"), [](WatchListDialog* editor) {
        auto* edit = editor->findChild<QLineEdit*>("newEdit");
        auto click = [editor](const char* name) {
            QTest::mouseClick(editor->findChild<QPushButton*>(QLatin1String(name)), Qt::LeftButton);
        };
        Type(edit, "Autowerte");
        click("newCategoryButton");
        Type(edit, "714300.fse");
        QTest::keyClick(edit, Qt::Key_Return); // adds, does not end the dialog
        Type(edit, "rtfb.etr");
        click("newValueButton");
        Type(edit, "US-Werte");
        click("newCategoryButton");
        Type(edit, "glrr.nys");
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_TRUE(editor->isVisible());
        // The editor is closed, not confirmed: its changes are made at once.
        QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("closeButton")), Qt::LeftButton);
    }));
    const QStringList rows = {"Autowerte", "714300.FSE", "RTFB.ETR", "US-Werte", "GLRR.NYS"};
    EXPECT_EQ(Column(0), rows); // the window's list shows the new list at once

    // 2. The quotes arrive for the three securities.
    ASSERT_TRUE(Update()) << Status().toStdString();
    const QStringList prices = Column(1);
    ASSERT_EQ(prices.size(), rows.size());
    for (int row : {1, 2, 4})
        EXPECT_FALSE(prices[row].isEmpty()) << row;
    const QList<QStringList> figures = market.Inspect("/sim/quotes?service=de&s=714300.F");
    ASSERT_FALSE(figures.isEmpty());
    // The page has German figures; the records carry a decimal point.
    QStringList served = figures.first();
    served.replaceInStrings(",", ".");
    EXPECT_TRUE(served.contains(prices[1]))
        << prices[1].toStdString() << " in " << served.join(" ").toStdString();

    // 3. A provider on the informer port, picked in the list.
    ASSERT_TRUE(WhileOpen<NewsSourceDialog>(Command("newsSelectionAction"), [](NewsSourceDialog* news) {
        auto* combo = news->findChild<QComboBox*>("providerList");
        EXPECT_EQ(combo->currentIndex(), -1);
        combo->showPopup();
        QAbstractItemView* view = combo->view();
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        const QModelIndex row = view->model()->index(1, 0); // "Teledata Finanznews"
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(row).center());
        EXPECT_EQ(news->findChild<QLineEdit*>("nameEdit")->text(), "Teledata Finanzews");
        ClickOk(news);
    }));
    const QString newsUrl = market.InformerUrl("/de/news/alle/main.html");
    {
        WatchList& list = window->GetWatchList();
        QMutexLocker lock(&list.Mutex());
        EXPECT_EQ(list.newsName, "Teledata Finanzews");
        EXPECT_EQ(list.newsUrl, newsUrl);
        EXPECT_EQ(list.newsTsd, "afxnews.tsd");
    }

    // 4. The headlines of that source.
    window->findChild<QTabBar*>("tabControl")->setCurrentIndex(1);
    ASSERT_TRUE(Update()) << Status().toStdString();
    EXPECT_EQ(List()->HeaderText(0), "Teledata Finanzews");
    EXPECT_GT(List()->RowCount(), 0);
    for (const QString& title : Column(0))
        EXPECT_FALSE(title.isEmpty());

    // 5. The Info box changes nothing.
    const QStringList headlines = Column(0);
    ASSERT_TRUE(WhileOpen<AboutDialog>(Command("infoAction"), [](AboutDialog* info) {
        EXPECT_TRUE(info->isVisible());
        ClickOk(info);
    }));
    EXPECT_EQ(Column(0), headlines);
    EXPECT_EQ(window->CurrentTab(), 1);

    // 6. "Ende" saves: Config.xml holds the new list and source.
    Command("endAction")->trigger();
    ASSERT_TRUE(WaitFor([&] { return !window->isVisible(); }, 5000));
    EXPECT_EQ(messages.Count(), 0) << messages.Texts().join(" | ").toStdString();
    window.reset();

    const QByteArray saved = dir.Read("Config.xml");
    EXPECT_TRUE(saved.contains("Teledata Finanzews")) << saved.toStdString();
    WatchList reread;
    ConfigFile(reread).LoadConfig();
    QStringList stored;
    for (const QuoteEntry* e : reread.entries)
        stored << (e->IsCategory() ? e->CategoryName() : e->symbol);
    EXPECT_EQ(stored, rows);
    EXPECT_TRUE(reread.entries[0]->IsCategory() && reread.entries[3]->IsCategory());
    EXPECT_EQ(reread.newsName, "Teledata Finanzews");
    EXPECT_EQ(reread.newsUrl, newsUrl);
    EXPECT_EQ(reread.newsTsd, "afxnews.tsd");
}
