// The watch list editor's search: the matches of a slow service while the
// user types on (one request per pause, only the newest answer shown, the
// window never waiting), a failure said below the matches and never in a
// box, a match entered below the marked row with its name, and one already in
// the list marked instead of added twice.
#include "QuoteColumn.h"
#include "SecuritySearchPanel.h"
#include "WatchListDialog.h"

#include "MessageRecorder.h"
#include "TestDirs.h"
#include "TestHttpServer.h"
#include "WaitFor.h"
#include "model/QuoteEntry.h"
#include "model/WatchList.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMutexLocker>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

std::string Quote(const char* symbol, const char* name) {
    return std::string(R"({"symbol":")") + symbol + R"(","longname":")" + name +
           R"(","exchDisp":"XETRA","quoteType":"EQUITY"})";
}

class SecuritySearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        QDir().mkpath(dir.File(QStringLiteral("sources")));
        QFile::copy(QStringLiteral(TICKORA_SOURCE_DIR "/data/sources/yahoo_search.ini"),
                    dir.File(QStringLiteral("sources/yahoo_search.ini")));
        // "Nord" takes its time; everything else is answered at once.
        server.Get("/v1/finance/search", [this](const httplib::Request& req, httplib::Response& res) {
            const std::string q = req.get_param_value("q");
            if (q == "Nord")
                server.Wait(std::chrono::milliseconds(1500));
            if (q == "Kaputt") {
                res.status = 500;
                return;
            }
            std::string quotes;
            if (q.rfind("Nord", 0) == 0)
                quotes = Quote("NOWA.DE", "Nordwagen AG") + "," + Quote("NLOE.DE", "Nordlicht Öl AG");
            if (q == "Nordl")
                quotes = Quote("NLOE.DE", "Nordlicht Öl AG");
            if (q == "SAP")
                quotes = Quote("SAP.ETR", "SAP SE") + "," + Quote("SAP.DE", "SAP SE");
            res.set_content(R"({"count":1,"quotes":[)" + quotes + "]}", "application/json");
        });
        ASSERT_TRUE(server.Start());
        dir.Write(QStringLiteral("Settings.ini"),
                  ("[Hosts]\r\nyahoo_search=http://" + server.Authority() + "\r\n").toUtf8());
        for (const char* s : {"dax", "sap.etr", "bmw.etr"})
            watchList.FindOrAddStock(QString::fromLatin1(s));
        dialog = std::make_unique<WatchListDialog>(&watchList);
        dialog->showInputPanel = [] {};
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    }

    QLineEdit* Field() const { return dialog->findChild<QLineEdit*>(QStringLiteral("searchEdit")); }
    QTreeWidget* Results() const { return dialog->findChild<QTreeWidget*>(QStringLiteral("searchResults")); }
    QString Status() const { return dialog->findChild<QLabel*>(QStringLiteral("searchStatus"))->text(); }
    QStringList Shown(int column = 1) const {
        QStringList rows;
        for (int i = 0; i < Results()->topLevelItemCount(); ++i)
            rows.append(Results()->topLevelItem(i)->text(column));
        return rows;
    }
    QStringList Symbols() {
        QMutexLocker lock(&watchList.Mutex());
        QStringList out;
        for (const QuoteEntry* e : watchList.entries)
            out.append(e->symbol);
        return out;
    }
    void Search(const QString& text) {
        Field()->setFocus();
        Field()->clear();
        QTest::keyClicks(Field(), text);
        ASSERT_TRUE(
            WaitFor([&] { return !Status().startsWith(QStringLiteral("Suche nach")) && !Status().isEmpty(); },
                    10000));
    }

    TempProgramDir dir;
    TestHttpServer server;
    MessageRecorder messages;
    WatchList watchList;
    std::unique_ptr<WatchListDialog> dialog;
};

TEST_F(SecuritySearchTest, TypingOnAgainstASlowServiceShowsOnlyTheNewestAnswer) {
    ASSERT_TRUE(Field());
    EXPECT_EQ(Field()->placeholderText(), QStringLiteral("Suchen (Name, Kürzel, ISIN, WKN)"));
    QStringList headers;
    for (int c = 0; c < Results()->columnCount(); ++c)
        headers.append(Results()->headerItem()->text(c));
    EXPECT_EQ(headers, QStringList({"Name", "Symbol", "Börse", "Art"}));

    // The window's own clock: the longest time between two of its ticks.
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout,
                     [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
    sinceTick.start();
    ticker.start();

    Field()->setFocus();
    // The keys come faster than the pause, however busy the machine: typed with
    // a delay between them, a stall of the test longer than the pause would let
    // a request for a part of the word go out.
    QTest::keyClicks(Field(), QStringLiteral("Nord"));
    ASSERT_TRUE(WaitFor([&] { return server.RequestCount() == 1; }, 5000));
    EXPECT_TRUE(Status().startsWith(QStringLiteral("Suche nach „Nord“"))) << Status().toStdString();
    QTest::keyClick(Field(), Qt::Key_L); // while "Nord" is still on its way
    ASSERT_TRUE(WaitFor([&] { return Shown() == QStringList{"NLOE.DE"}; }, 5000))
        << Shown().join(' ').toStdString();
    EXPECT_EQ(Status(), QStringLiteral("1 Treffer für „Nordl“."));
    // Long past the moment the slow answer to "Nord" would have come.
    QElapsedTimer settle;
    settle.start();
    WaitFor([&] { return settle.elapsed() > 1800; }, 3000);
    EXPECT_EQ(Shown(), QStringList{"NLOE.DE"}) << "the older answer never replaces the newer one";
    EXPECT_EQ(Shown(0), QStringList{"Nordlicht Öl AG"});
    EXPECT_EQ(Shown(3), QStringList{"Aktie"});

    const QStringList targets = server.Targets();
    ASSERT_EQ(targets.size(), 2) << "one request per pause, not per key: " << targets.join(' ').toStdString();
    EXPECT_TRUE(targets[0].startsWith(QStringLiteral("/v1/finance/search?q=Nord&")));
    EXPECT_TRUE(targets[1].startsWith(QStringLiteral("/v1/finance/search?q=Nordl&")));
    // A window that waited for "Nord" would stand still for most of its 1.5 s;
    // shorter gaps are a busy machine's scheduler.
    EXPECT_LT(longestGap, 1000) << "the window waited for the service";
    EXPECT_EQ(messages.Count(), 0);
    EXPECT_TRUE(dialog->isVisible()) << "Enter or typing never ends the dialog";

    // Emptying the field drops the matches and asks nothing.
    Field()->clear();
    EXPECT_TRUE(Shown().isEmpty());
    QTest::qWait(SecuritySearchPanel::PauseMs + 100);
    EXPECT_EQ(server.RequestCount(), 2);
}

TEST_F(SecuritySearchTest, AFailureIsSaidBelowTheMatchesNeverInABox) {
    Search(QStringLiteral("Kaputt"));
    EXPECT_EQ(Status(), QStringLiteral("Die Suchquelle antwortete mit dem Status 500."));
    EXPECT_TRUE(Shown().isEmpty());
    Search(QStringLiteral("Nirgends"));
    EXPECT_EQ(Status(), QStringLiteral("Keine Treffer für „Nirgends“."));
    // Enter searches again at once and keeps the dialog open.
    QTest::keyClick(Field(), Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return server.RequestCount() == 3; }, 5000));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(messages.Count(), 0) << messages.Texts().join('\n').toStdString();
}

TEST_F(SecuritySearchTest, AMatchGoesBelowTheMarkedRowWithItsNameAndOnlyOnce) {
    Search(QStringLiteral("SAP"));
    ASSERT_EQ(Shown(), QStringList({"SAP.ETR", "SAP.DE"}));
    QListWidget* list = dialog->findChild<QListWidget*>(QStringLiteral("entryList"));
    list->setCurrentRow(0); // below "DAX"

    // A double-click enters it.
    const QRect second = Results()->visualItemRect(Results()->topLevelItem(1));
    QTest::mouseClick(Results()->viewport(), Qt::LeftButton, {}, second.center());
    QTest::mouseDClick(Results()->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(Symbols(), QStringList({"DAX", "SAP.DE", "SAP.ETR", "BMW.ETR"}));
    EXPECT_EQ(dialog->MarkedRow(), 1);
    {
        QMutexLocker lock(&watchList.Mutex());
        EXPECT_EQ(watchList.entries[1]->Quote().name, QStringLiteral("SAP SE")) << "shown before any quote";
    }
    EXPECT_EQ(Status(), QStringLiteral("„SAP.DE“ wurde hinzugefügt."));

    // One already in the list is marked, not added again.
    Results()->setCurrentItem(Results()->topLevelItem(0));
    dialog->findChild<QPushButton*>(QStringLiteral("addMatchButton"))->click();
    EXPECT_EQ(Symbols(), QStringList({"DAX", "SAP.DE", "SAP.ETR", "BMW.ETR"}));
    EXPECT_EQ(dialog->MarkedRow(), 2);
    EXPECT_EQ(Status(), QStringLiteral("„SAP.ETR“ ist schon in der Liste."));
    EXPECT_EQ(list->item(2)->text(), QStringLiteral("SAP.ETR"));

    // Enter in the matches adds too; with no row marked at the end.
    list->clearSelection();
    Search(QStringLiteral("Nordl"));
    Results()->setFocus();
    Results()->setCurrentItem(Results()->topLevelItem(0));
    QTest::keyClick(Results(), Qt::Key_Return);
    EXPECT_EQ(Symbols().last(), QStringLiteral("NLOE.DE"));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(messages.Count(), 0) << messages.Texts().join('\n').toStdString();
}

TEST(DescriptionColumn, ShowsTheNameOfTheLastQuoteOrSearch) {
    const QList<QuoteColumn> columns = QuoteColumns::Standard();
    const auto it = std::find_if(columns.begin(), columns.end(),
                                 [](const QuoteColumn& c) { return c.id == QLatin1String("description"); });
    ASSERT_NE(it, columns.end());
    EXPECT_EQ(it->header, QStringLiteral("Bezeichnung"));
    EXPECT_TRUE(it->optional) << "offered in the headings' menu";
    QuoteEntry e;
    e.symbol = QStringLiteral("SAP.DE");
    e.EditQuote().name = QStringLiteral("SAP SE");
    EXPECT_EQ(it->text(e), QStringLiteral("SAP SE"));
    EXPECT_EQ(columns.first().text(e), QStringLiteral("SAP.DE")) << "\"Name\" keeps the symbol";
}

} // namespace
