// Optionen -> "Kursquellen…" through the main window: the four choices offer
// the built-in services and the source files by their names, OK writes them
// to [Services] of Settings.ini without touching the rest of the file, and the
// next update asks the chosen source.
#include "MainDialog.h"
#include "MarketSimulator.h"
#include "MessageRecorder.h"
#include "QuoteListView.h"
#include "QuoteSourceDialog.h"
#include "SourceOrderList.h"
#include "TestDirs.h"
#include "WaitFor.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Returns the entries in index order, so comparing the result with a list checks the order and the
// number of choices as well as their wording.
QStringList Texts(const QComboBox* box) {
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts.append(box->itemText(i));
    return texts;
}

TEST(QuoteSourceDialogThroughTheWindow, ChoicesGoToServicesAndTheNextUpdateUsesThem) {
    MessageRecorder messages;
    TempProgramDir dir(true);
    QTemporaryDir logDir;
    const QString log = logDir.filePath(QStringLiteral("log"));
    MarketSimulator market({"--time", QString::number(MarketSimulator::FrozenTime), "--log", log});
    ASSERT_TRUE(market.IsRunning()) << market.StartError().toStdString();
    market.WriteSettings(dir.Path());
    {
        QFile f(dir.File(QStringLiteral("Settings.ini")));
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("\r\n; Kursquellen\r\n[Services]\r\nGermanWkn=yahoo_german\r\n\r\n[Browser]\r\nCommand=\r\n"
                "[Hosts2]\r\nyahoo_chart=x\r\n");
        f.close();
        // Where the chosen source lives, in the [Hosts] section above.
        QByteArray text = dir.Read(QStringLiteral("Settings.ini"));
        text.replace("[Hosts]\r\n", "[Hosts]\r\nyahoo_chart=http://" + market.Authority().toUtf8() + "\r\n");
        dir.Write(QStringLiteral("Settings.ini"), text);
    }
    QDir().mkpath(dir.File(QStringLiteral("sources")));
    QFile::copy(QStringLiteral(TICKORA_SOURCE_DIR "/data/sources/yahoo_chart.ini"),
                dir.File(QStringLiteral("sources/yahoo_chart.ini")));
    dir.Write(QStringLiteral("Config.xml"),
              "<TickoraConfig><Stocks><Stock>XYZ.NAS</Stock></Stocks><General><NewsName></NewsName>"
              "<NewsURL></NewsURL><NewsTSD></NewsTSD></General></TickoraConfig>");
    const QByteArray before = dir.Read(QStringLiteral("Settings.ini"));

    auto window = std::make_unique<MainDialog>();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QAction* command = window->findChild<QMenu*>("optionsMenu")->findChild<QAction*>("quoteSourcesAction");
    ASSERT_TRUE(command);
    EXPECT_EQ(command->text(), QStringLiteral("Kurs&quellen…"));

    bool ran = false;
    QTimer::singleShot(0, [&] {
        if (!WaitFor([] { return qobject_cast<QuoteSourceDialog*>(QApplication::activeModalWidget()); },
                     5000))
            return;
        auto* dialog = qobject_cast<QuoteSourceDialog*>(QApplication::activeModalWidget());
        ran = true;
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Kursquellen"));
        auto* us = dialog->findChild<QComboBox*>("sourceUs");
        auto* other = dialog->findChild<QComboBox*>("sourceOther");
        auto* wkn = dialog->findChild<QComboBox*>("sourceGermanWkn");
        ASSERT_TRUE(us && other && wkn);
        EXPECT_EQ(Texts(us), QStringList({"Yahoo Finanzen, deutsche Kursseite (eingebaut)",
                                          "Teledata, Kursdetails (eingebaut)",
                                          "Yahoo Finanzen, US-Kursdatei (eingebaut)",
                                          "Yahoo Finance (Chart) (yahoo_chart)", "keine (nicht abrufen)"}));
        EXPECT_EQ(us->currentText(), QStringLiteral("Yahoo Finanzen, US-Kursdatei (eingebaut)"));
        EXPECT_EQ(other->currentText(), QStringLiteral("keine (nicht abrufen)"));
        us->setCurrentIndex(us->findData(QStringLiteral("yahoo_chart")));
        wkn->setCurrentIndex(wkn->findData(QString()));
        QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok),
                          Qt::LeftButton);
        if (dialog->isVisible())
            dialog->reject();
    });
    command->trigger();
    ASSERT_TRUE(ran);

    // Only the [Services] lines changed; the comments, the other sections and the line ends stayed.
    QByteArray expected = before;
    expected.replace("[Services]\r\nGermanWkn=yahoo_german\r\n",
                     "[Services]\r\nGermanWkn=\r\nGerman=teledata\r\nUs=yahoo_chart\r\nOther=\r\n");
    EXPECT_EQ(dir.Read(QStringLiteral("Settings.ini")).toStdString(), expected.toStdString());

    QTest::mouseClick(window->findChild<QToolButton*>("updateButton"), Qt::LeftButton);
    auto* status = window->findChild<QLabel*>("statusLine");
    ASSERT_TRUE(WaitFor([&] { return status->text() == QStringLiteral("Update beendet."); }))
        << status->text().toStdString() << messages.Texts().join("|").toStdString();
    // The window's background fill of thin histories reads [Services] when its
    // turn comes, so it may ask the newly chosen source for the past closes
    // ([History], range=10y) at any moment of the test: only the quotes count here.
    QStringList quoteRequests = MarketSimulator::LoggedRequests(log);
    quoteRequests.removeIf([](const QString& r) { return r.endsWith(QStringLiteral("&range=10y")); });
    EXPECT_EQ(quoteRequests, QStringList{QStringLiteral("/v8/finance/chart/XYZ?interval=1d&range=1d")});
    auto* list = window->findChild<QuoteListView*>("quoteList");
    ASSERT_EQ(list->RowCount(), 1);
    EXPECT_FALSE(list->Text(0, 1).isEmpty());
    EXPECT_EQ(messages.Count(), 0);
}

// A row's further sources: the list of [Services] shown checked in its order,
// reordered with the buttons, written back as a list.
TEST(QuoteSourceDialogLists, FurtherSourcesAreCheckedOrderedAndWrittenAsAList) {
    MessageRecorder messages;
    TempProgramDir dir(true);
    dir.Write(QStringLiteral("Settings.ini"),
              "[Services]\r\nGermanWkn=\r\nGerman=teledata\r\nUs=yahoo_chart,stooq\r\nOther=stooq\r\n");
    QDir().mkpath(dir.File(QStringLiteral("sources")));
    for (const char* name : {"yahoo_chart.ini", "stooq.ini"})
        QFile::copy(QStringLiteral(TICKORA_SOURCE_DIR "/data/sources/") + QLatin1String(name),
                    dir.File(QStringLiteral("sources/") + QLatin1String(name)));
    QuoteSourceDialog dialog;
    auto* us = dialog.findChild<SourceOrderList*>("furtherUs");
    auto* other = dialog.findChild<SourceOrderList*>("furtherOther");
    ASSERT_TRUE(us && other);
    EXPECT_EQ(dialog.Chosen(QStringLiteral("Us")), QStringLiteral("yahoo_chart"));
    EXPECT_EQ(us->Checked(), QStringList{"stooq"});
    EXPECT_EQ(us->List()->item(0)->text(), QStringLiteral("Stooq (CSV) (stooq)")); // the checked first

    // The built-in US file checked too, and moved before stooq; Other's further source taken away.
    QListWidget* rows = us->List();
    for (int i = 0; i < rows->count(); ++i)
        if (rows->item(i)->data(Qt::UserRole).toString() == QStringLiteral("yahoo_us")) {
            rows->item(i)->setCheckState(Qt::Checked);
            rows->setCurrentRow(i);
        }
    EXPECT_EQ(us->Checked(), QStringList({"stooq", "yahoo_us"}));
    while (rows->currentRow() > 0)
        us->MoveCurrent(-1);
    EXPECT_EQ(us->Checked(), QStringList({"yahoo_us", "stooq"}));
    EXPECT_TRUE(other->Checked().isEmpty());
    dialog.accept();
    EXPECT_EQ(messages.Count(), 0);
    EXPECT_EQ(
        dir.Read(QStringLiteral("Settings.ini")).toStdString(),
        "[Services]\r\nGermanWkn=\r\nGerman=teledata\r\nUs=yahoo_chart,yahoo_us,stooq\r\nOther=stooq\r\n");
}

} // namespace
