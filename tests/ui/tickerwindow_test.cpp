// The window as a ticker: automatic updates with their back-off and without
// boxes, alerts that reach a notification service of the test's own and ring
// a bell on the row, holdings in the list and the status line, and the forms
// that edit them.
#include "AutoRefreshDialog.h"
#include "DesktopNotifier.h"
#include "MainDialog.h"
#include "MarketSimulator.h"
#include "MessageRecorder.h"
#include "PrivateSessionBus.h"
#include "QuoteListView.h"
#include "StockDataForm.h"
#include "TestDirs.h"
#include "WaitFor.h"
#include "WatchListDialog.h"
#include "model/Currency.h"
#include "model/DepotValue.h"
#include "model/Holdings.h"
#include "model/StringTable.h"
#include "storage/RatesFile.h"
#include "storage/UserSettings.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMutexLocker>
#include <QSettings>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Runs the main window against a simulated market and compares what the user would see with what
// the simulator logged. A test stores its user settings first; Start then writes the simulator's
// settings and Config.xml and creates the window on top of them. A click or the refresh timer sets
// off a run, and WaitFor polls until the window, the log or the notification service shows the
// outcome. After that the list, the status line and the recorded messages can be read without a
// race. The last test needs no market and works the list editor and its form directly on a
// WatchList.
class TickerWindow : public ::testing::Test {
protected:
    // Must stay ahead of market, whose log path is built from it. Members are destroyed in reverse
    // order, so the directory also outlasts the simulator and the window.
    TempProgramDir dir{true};
    MarketSimulator market{
        {"--time", QString::number(MarketSimulator::FrozenTime), "--log", dir.File("market.log")}};
    MessageRecorder messages;
    // Stays last so that the window is destroyed first, while the recorder, the simulator and the
    // directory still exist.
    std::unique_ptr<MainDialog> dialog;

    // Call it before Start, since the window takes its refresh settings over when it is created.
    // The temporary QSettings writes the value out when it is destroyed at the end of the
    // statement.
    void UserSetting(const QString& key, const QVariant& value) {
        QSettings(UserSettings::FilePath(), QSettings::IniFormat).setValue(key, value);
    }
    // The stocks text goes into Config.xml as raw XML, so callers pass whole elements with their
    // attributes. With news set to false the NewsURL element stays empty.
    void Start(const QString& stocks, bool news = true) {
        ASSERT_TRUE(market.IsRunning()) << market.StartError().toStdString();
        market.WriteSettings(dir.Path());
        const QByteArray url = news ? market.Url("/pda/newsticker/").toUtf8() : QByteArray();
        dir.Write("Config.xml", "<TickoraConfig><Stocks>" + stocks.toUtf8() +
                                    "</Stocks><General><NewsName>Heise News</NewsName><NewsURL>" + url +
                                    "</NewsURL><NewsTSD>heise_pda.tsd</NewsTSD></General></TickoraConfig>");
        // Created only now, after both settings and Config.xml are on disk; a file written later
        // would not shape this window's start.
        dialog = std::make_unique<MainDialog>();
        dialog->show();
        QApplication::processEvents();
    }
    QuoteListView* List() const { return dialog->findChild<QuoteListView*>("quoteList"); }
    QString Status() const { return dialog->findChild<QLabel*>("statusLine")->text(); }
    void ClickUpdate() { QTest::mouseClick(dialog->findChild<QToolButton*>("updateButton"), Qt::LeftButton); }
    // The end of the run alone is not enough, because callers read Status() right afterwards: the
    // line must also have moved on from the text for a running update.
    bool WaitForUpdate() {
        return WaitFor([&] { return !dialog->UpdateRunning(0) && Status() != LoadText(IDS_UPDATE_RUNNING); });
    }
    // Reads the log anew on each call, so it can be polled inside WaitFor. The counts add up over
    // the whole test, across windows too.
    int Requests(const QString& prefix) const {
        int n = 0;
        for (const QString& r : MarketSimulator::LoggedRequests(dir.File("market.log")))
            n += r.startsWith(prefix) ? 1 : 0;
        return n;
    }
    // Finds a column by its shown heading and gives -1 when there is none. Tests check the result
    // before they use it as an index.
    int ColumnOf(const QString& header) const {
        for (int c = 0; c < List()->columnCount(); ++c)
            if (List()->HeaderText(c) == header)
                return c;
        return -1;
    }
    QString Price(int row) const { return List()->Text(row, ColumnOf("Kurs")); }
};

TEST_F(TickerWindow, RefreshesBothTabsAtTheIntervalWithoutBoxes) {
    // An interval in seconds, apart from the minutes that the menu stores, keeps the wait for two
    // rounds short.
    UserSetting("Refresh/IntervalSeconds", 1);
    // The heading takes row 0, so the two securities are rows 1 and 2.
    Start("<Category>Autowerte</Category><Stock>714300.FSE</Stock><Stock>GLRR.NYS</Stock>");
    EXPECT_EQ(dialog->RefreshIntervalSeconds(), 1);
    EXPECT_FALSE(dialog->RefreshAtStart());
    EXPECT_TRUE(dialog->RefreshPending());
    EXPECT_EQ(Requests("/q?"), 0); // nothing before the first interval
    // Nobody clicks Update here, so a second request to each service shows that the timer was set
    // again after the first round.
    ASSERT_TRUE(WaitFor([&] { return Requests("/q?") >= 2 && Requests("/pda/newsticker/") >= 2; }, 15000));
    ASSERT_TRUE(WaitForUpdate());
    EXPECT_FALSE(Price(1).isEmpty());
    EXPECT_FALSE(Price(2).isEmpty());
    // Rounds that succeed leave the wait at the plain interval; only errors stretch it.
    EXPECT_EQ(dialog->RefreshWaitSeconds(), 1);
    EXPECT_EQ(messages.Count(), 0) << messages.Texts().join(" | ").toStdString();
    // Each round asks every service once: no run is started over a running one.
    EXPECT_LE(std::abs(Requests("/q?") - Requests("/pda/newsticker/")), 1);
}

TEST_F(TickerWindow, InternetErrorsBackOffWithoutABoxAndAManualRunStillShowsOne) {
    UserSetting("Refresh/IntervalSeconds", 1);
    UserSetting("Refresh/AtStart", true);
    // The simulator drops the connection on this WKN: an internet error.
    Start("<Stock>990001.ETR</Stock>", false);
    // The first failure doubles the interval of 1 to 2. That value holds only until the next
    // failed run, about two seconds later, which is time enough for the poll to see it and for the
    // count below to be read.
    ASSERT_TRUE(WaitFor([&] { return dialog->RefreshWaitSeconds() == 2; }, 10000));
    EXPECT_EQ(Requests("/q?"), 1); // the run at the start, then twice the interval
    // The second failure doubles the wait again, from 2 to 4.
    ASSERT_TRUE(WaitFor([&] { return dialog->RefreshWaitSeconds() == 4; }, 10000));
    EXPECT_EQ(Requests("/q?"), 2);
    EXPECT_EQ(messages.Count(), 0) << messages.Texts().join(" | ").toStdString();
    EXPECT_EQ(Status(), LoadText(IDS_NO_CONNECTION));
    // What the box would have said is in the details.
    EXPECT_TRUE(dialog->DetailLeft().contains("Internet")) << dialog->DetailLeft().toStdString();

    // The user's own Update shows its box as always.
    ClickUpdate();
    // No message had been recorded up to here, so the first one belongs to the run just clicked.
    ASSERT_TRUE(WaitFor([&] { return messages.Count() > 0; }, 10000));
    ASSERT_TRUE(WaitForUpdate());

    // After a success the interval is back.
    {
        // The entries are changed under the list's mutex, and the braces release it before the
        // next update starts.
        QMutexLocker lock(&dialog->GetWatchList().Mutex());
        dialog->GetWatchList().RemoveAllEntries();
        dialog->GetWatchList().FindOrAddStock("714300.FSE");
    }
    // The manual run has left messages behind, so the automatic one is measured against this count
    // and not against zero.
    const int boxes = messages.Count();
    // Started directly, which saves waiting out the stretched interval.
    dialog->StartAutomaticUpdate();
    ASSERT_TRUE(WaitFor([&] { return dialog->RefreshWaitSeconds() == 1; }, 10000));
    EXPECT_EQ(messages.Count(), boxes);
    EXPECT_EQ(Status(), LoadText(IDS_UPDATE_FINISHED));
}

TEST_F(TickerWindow, ChoiceOfTheMenuIsKeptInTheUsersSettings) {
    Start("<Stock>714300.FSE</Stock>");
    EXPECT_FALSE(dialog->RefreshPending()); // off by default
    // Takes the place of the modal dialog: it gets the current choice, changes it through the
    // references, and returns true to have the window adopt it.
    dialog->runAutoRefresh = [](int& minutes, bool& atStart) {
        EXPECT_EQ(minutes, 0);
        EXPECT_FALSE(atStart);
        minutes = 5;
        atStart = true;
        return true;
    };
    dialog->findChild<QAction*>("autoRefreshAction")->trigger();
    // Five minutes are held as 5 * 60 = 300 seconds.
    EXPECT_EQ(dialog->RefreshIntervalSeconds(), 300);
    EXPECT_TRUE(dialog->RefreshPending());
    const QSettings settings(UserSettings::FilePath(), QSettings::IniFormat);
    EXPECT_EQ(settings.value("Refresh/Minutes").toInt(), 5);
    EXPECT_TRUE(settings.value("Refresh/AtStart").toBool());
    dialog->close();
    ASSERT_TRUE(WaitFor([&] { return !dialog->isVisible(); }));

    // The next start reads it and updates at once.
    dialog = std::make_unique<MainDialog>();
    dialog->show();
    EXPECT_EQ(dialog->RefreshIntervalSeconds(), 300);
    EXPECT_TRUE(dialog->RefreshAtStart());
    // The log covers both windows, so exactly one request also means that the first window made
    // none. The next automatic run is 300 seconds away and cannot disturb the count.
    ASSERT_TRUE(WaitFor([&] { return Requests("/q?") == 1; }, 10000));

    // The dialog itself: the choices and what it gives back.
    AutoRefreshDialog choice(15, false);
    auto* box = choice.findChild<QComboBox*>("intervalBox");
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    EXPECT_EQ(texts, QStringList({"Aus", "Jede Minute", "Alle 2 Minuten", "Alle 5 Minuten", "Alle 10 Minuten",
                                  "Alle 15 Minuten", "Alle 30 Minuten", "Alle 60 Minuten"}));
    EXPECT_EQ(choice.Minutes(), 15);
    // Index 0 is "Aus", so index 1 is "Jede Minute" and must give 1.
    box->setCurrentIndex(1);
    EXPECT_EQ(choice.Minutes(), 1);
}

TEST_F(TickerWindow, AlertNotifiesRingsTheBellAndHoldingsAreShown) {
    // A session bus of the test's own keeps the alerts off the desktop. The service listens on one
    // connection and the window sends over another.
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.IsRunning());
    RecordingNotificationService service(bus.Connect("service"));
    ASSERT_TRUE(service.IsRegistered());
    // The rates of the simulator, for the holding in dollars.
    QDir().mkpath(dir.File("sources"));
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(TICKORA_SOURCE_DIR "/data/sources/ecb.ini"), dir.File("sources/ecb.ini")));
    // Rows: 0 heading, 1 714300.FSE, 2 RTFB.ETR, 3 heading, 4 GLRR.NYS. The mark of 0.01 lies
    // below any real price, so the first update sets the alert off.
    Start("<Category>Autowerte</Category><Stock qty=\"10\" buy=\"50.5\" above=\"0.01\">714300.FSE</Stock>"
          "<Stock qty=\"2.5\">RTFB.ETR</Stock><Category>US-Werte</Category>"
          "<Stock qty=\"1\" buy=\"1100\">GLRR.NYS</Stock>");
    // Has to happen before the first update, or the alert would not go to the test's service.
    dialog->Notifier().SetConnection(bus.Connect("client"));
    // Holdings show "Wert" and "Gewinn" without being asked.
    ASSERT_TRUE(dialog->ColumnShown("value"));
    ASSERT_TRUE(dialog->ColumnShown("gain"));
    ClickUpdate();
    ASSERT_TRUE(WaitForUpdate());
    // The notification crosses the bus on its own time and may arrive after the run has ended,
    // hence a second wait.
    ASSERT_TRUE(WaitFor([&] { return !service.All().isEmpty(); }, 10000));
    const QString price = Price(1);
    ASSERT_FALSE(price.isEmpty());
    const QString name = dialog->GetWatchList().entries[1]->Quote().name;
    EXPECT_EQ(service.All()[0].summary, "Kursalarm: " + name + " (714300.FSE)");
    EXPECT_EQ(service.All()[0].body, "Kurs " + Holdings::GermanPriceText(price) + " – Alarm über 0,01");

    const int value = ColumnOf("Wert"), gain = ColumnOf("Gewinn");
    ASSERT_GT(value, 2);
    ASSERT_GT(gain, value);
    EXPECT_FALSE(List()->header()->isSectionHidden(value));
    const double p = price.toDouble();
    const double p2 = Price(2).toDouble();
    // In the depot's currency, euros: the dollar holding at the day's rate.
    ExchangeRates rates;
    QString reason;
    // The expected amounts use the rates found in the program directory after the update, not
    // figures fixed in the test.
    ASSERT_TRUE(RatesFile::Parse(dir.Read("Wechselkurse.xml"), rates, reason)) << reason.toStdString();
    rates.sourceName = "EZB";
    // Dollars for one euro, so a dollar amount is divided by it: at 1.25, 1100 USD would be 880
    // EUR.
    const double usd = *rates.PerEuro("USD");
    EXPECT_EQ(List()->Text(1, value), Currency::Amount(10 * p, "EUR"));
    // At a price of 60.60, for example, the gain would be 10 * 10.10 = 101 euros, and 10.10 /
    // 50.50 makes 20 percent.
    EXPECT_EQ(List()->Text(1, gain), Currency::Signed(10 * (p - 50.5), "EUR") + " (" +
                                         Holdings::GermanPercent((p - 50.5) / 50.5 * 100) + ")");
    EXPECT_EQ(List()->Text(2, gain), "");                                          // no buy price
    EXPECT_EQ(List()->Text(0, value), Currency::Amount(10 * p + 2.5 * p2, "EUR")); // the heading's sum
    EXPECT_EQ(List()->Text(3, value),
              Currency::Amount(Price(4).toDouble() / usd, "EUR")); // the heading's sum
    EXPECT_EQ(List()->Text(4, value), Currency::Amount(Price(4).toDouble() / usd, "EUR"));
    EXPECT_TRUE(List()->Data(4, value, Qt::ToolTipRole).toString().contains(rates.RateText("USD", "EUR")))
        << List()->Data(4, value, Qt::ToolTipRole).toString().toStdString();
    EXPECT_TRUE(rates.RateText("USD", "EUR").startsWith("1 EUR = "));
    DepotValue::Totals totals;
    StockData first, second, third;
    first.quantity = 10;
    first.buyPrice = 50.5;
    second.quantity = 1;
    second.buyPrice = 1100.0;
    third.quantity = 2.5;
    // The quantities repeat those given to Start. The depot line sums the holdings under both
    // headings, with the dollar one converted to euros.
    totals.Add("714300.FSE", DepotValue::Of(first, price, "EUR", rates, "EUR"));
    totals.Add("GLRR.NYS", DepotValue::Of(second, Price(4), "USD", rates, "EUR"));
    totals.Add("RTFB.ETR", DepotValue::Of(third, Price(2), "EUR", rates, "EUR"));
    EXPECT_EQ(Status(), DepotValue::DepotLine(totals, "EUR"));
    EXPECT_TRUE(Status().startsWith("Depot: ") && Status().contains(" € · ")) << Status().toStdString();
    // Each security's own currency, on request.
    dialog->SetColumnShown("currency", true);
    const int currency = ColumnOf("Währung");
    ASSERT_GT(currency, 0);
    EXPECT_EQ(List()->Text(1, currency), "EUR");
    EXPECT_EQ(List()->Text(4, currency), "USD");
    EXPECT_EQ(dir.Read("Config.xml").contains("currency"), false) << "the session's own";

    // The bell, painted in the icon's place, until the row is tapped.
    EXPECT_TRUE(List()->Data(1, 0, QuoteListView::BellRole).toBool());
    EXPECT_FALSE(List()->Data(2, 0, QuoteListView::BellRole).toBool());
    // Renders the list afresh and counts the pixels of row 1's icon area that have exactly the
    // bell's colour; blended edge pixels do not count. QRect's bottom() and right() are inclusive,
    // hence the <= in both loops.
    const auto bellPixels = [&] {
        const QImage image = List()->viewport()->grab().toImage();
        const QRect first = List()->IconArea(1);
        int n = 0;
        for (int y = first.top(); y <= first.bottom(); ++y)
            for (int x = first.left(); x <= first.right(); ++x)
                n += image.pixelColor(x, y) == QColor(255, 190, 0) ? 1 : 0;
        return n;
    };
    EXPECT_GT(bellPixels(), 5);
    const QString shots = qEnvironmentVariable("TICKORA_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        dialog->resize(760, 420);
        QTest::qWait(100);
        dialog->grab().save(shots + "/kurse-holdings-alert.png");
    }
    // A tap on the row clears the bell in the list as well as the flag in the watch list entry.
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, Qt::NoModifier, List()->LabelArea(1).center());
    EXPECT_FALSE(List()->Data(1, 0, QuoteListView::BellRole).toBool());
    EXPECT_FALSE(dialog->GetWatchList().entries[1]->alertBell);
    EXPECT_EQ(bellPixels(), 0);

    // Still beyond the mark: the next update fires nothing.
    ClickUpdate();
    ASSERT_TRUE(WaitForUpdate());
    // That nothing arrives cannot be waited for, so a late notification gets 200 ms to show up.
    QTest::qWait(200);
    EXPECT_EQ(service.All().size(), 1);

    // No notification service: the status line says it.
    service.Stop();
    {
        QMutexLocker lock(&dialog->GetWatchList().Mutex());
        StockData data = dialog->GetWatchList().entries[2]->GetStockData();
        // Any price lies below this mark, so row 2 fires at the next update, while row 1 is still
        // beyond its own mark and stays quiet.
        data.alerts.below = 1e9;
        dialog->GetWatchList().entries[2]->SetStockData(data);
        // Nothing else fires: the status line is this alert's.
    }
    ClickUpdate();
    // Waits for the text itself, since the failed delivery may be known only after the run is
    // over.
    ASSERT_TRUE(WaitFor([&] { return Status().contains("kein Benachrichtigungsdienst"); }, 10000));
    EXPECT_TRUE(Status().startsWith("Kursalarm: ")) << Status().toStdString();
    EXPECT_EQ(messages.Count(), 0) << messages.Texts().join(" | ").toStdString();
}

TEST_F(TickerWindow, ListWithoutHoldingsLooksAsBefore) {
    Start("<Category>Autowerte</Category><Stock>714300.FSE</Stock>");
    EXPECT_FALSE(dialog->ColumnShown("value"));
    EXPECT_FALSE(dialog->ColumnShown("gain"));
    ClickUpdate();
    ASSERT_TRUE(WaitForUpdate());
    EXPECT_EQ(Status(), LoadText(IDS_UPDATE_FINISHED));
    EXPECT_EQ(dialog->DepotStatus(), "");
    // Coming back to the first tab replaces the "finished" text with the depot's line, which is
    // empty without holdings.
    dialog->findChild<QTabBar*>("tabControl")->setCurrentIndex(1);
    dialog->findChild<QTabBar*>("tabControl")->setCurrentIndex(0);
    EXPECT_EQ(Status(), "");
}

TEST_F(TickerWindow, ContextMenuEditsTheRowAndTheColumnsAreOfferedOnce) {
    Start("<Category>Autowerte</Category><Stock>714300.FSE</Stock><Stock>RTFB.ETR</Stock>");
    ASSERT_FALSE(dialog->ColumnShown("value"));
    QString asked;
    // Takes the place of the form's dialog. The data arrive empty, and returning true stores what
    // was filled in.
    dialog->runStockData = [&](const QString& symbol, StockData& data) {
        asked = symbol;
        EXPECT_FALSE(data.Any());
        data.quantity = 3;
        data.alerts.below = 50;
        return true;
    };
    // The row's context menu offers the form; a heading has none.
    bool menuShown = false;
    // Has to be queued before the signal below, which does not return while the menu is open; the
    // timer works the menu from inside that wait and closes it.
    QTimer::singleShot(100, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            menuShown = true;
            if (QAction* edit = menu->findChild<QAction*>("stockDataAction"))
                edit->trigger();
            menu->close();
        }
    });
    Q_EMIT List()->customContextMenuRequested(List()->LabelArea(1).center());
    EXPECT_TRUE(menuShown);
    EXPECT_EQ(asked, "714300.FSE");
    EXPECT_EQ(dialog->GetWatchList().entries[1]->Stock().quantity, 3.0);
    EXPECT_EQ(dialog->GetWatchList().entries[1]->Stock().alerts.below, 50.0);
    EXPECT_TRUE(dialog->ColumnShown("value"));

    // Once offered, the user's choice holds: hidden stays hidden.
    dialog->SetColumnShown("value", false);
    dialog->SetColumnShown("gain", false);
    // A second security gets a holding now. The columns came up by themselves for the first one
    // and must not do so again.
    dialog->runStockData = [](const QString&, StockData& data) {
        data.quantity = 7;
        return true;
    };
    dialog->OnStockData(2);
    EXPECT_FALSE(dialog->ColumnShown("value"));
    // The handler above would set a quantity of 7, so empty data on the heading show that nothing
    // was stored for it.
    dialog->OnStockData(0); // a heading has no data
    EXPECT_FALSE(dialog->GetWatchList().entries[0]->GetStockData().Any());

    // The data reach Config.xml at the close.
    dialog->close();
    ASSERT_TRUE(WaitFor([&] { return !dialog->isVisible(); }));
    // Only the values that are set become attributes: neither a buy price nor an upper mark
    // appears.
    EXPECT_TRUE(dir.Read("Config.xml").contains("<Stock qty=\"3\" below=\"50\">714300.FSE</Stock>"));
    EXPECT_TRUE(dir.Read("Config.xml").contains("<Stock qty=\"7\">RTFB.ETR</Stock>"));
}

TEST(WatchListEditor, FormBelowTheListEditsTheMarkedSecurity) {
    TempProgramDir dir;
    MessageRecorder messages;
    WatchList w;
    w.InsertCategory("Depot", -1);
    w.FindOrAddStock("714300.FSE");
    WatchListDialog editor(&w);
    editor.show();
    auto* list = editor.findChild<QListWidget*>("entryList");
    StockDataForm* form = editor.Form();
    auto* quantity = form->findChild<QLineEdit*>("quantityEdit");
    auto* buy = form->findChild<QLineEdit*>("buyPriceEdit");
    auto* above = form->findChild<QLineEdit*>("alertAboveEdit");
    // Checked before the first use, because findChild gives null for a name it does not find.
    ASSERT_TRUE(quantity && buy && above);
    EXPECT_FALSE(quantity->isEnabled()); // nothing marked

    list->setCurrentRow(0); // a heading
    EXPECT_FALSE(quantity->isEnabled());
    list->setCurrentRow(1);
    ASSERT_TRUE(quantity->isEnabled());
    // Clears the field before typing, so an empty text really empties it. Return is what hands the
    // value over to the entry.
    const auto type = [](QLineEdit* edit, const QString& text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    };
    type(quantity, "2,5");
    // German notation: the point groups thousands and the comma marks the decimals, so this is
    // 1234.5.
    type(buy, "1.234,50");
    type(above, "1300");
    StockData expected;
    expected.quantity = 2.5;
    expected.buyPrice = 1234.5;
    expected.alerts.above = 1300;
    // Compares the whole record, so a value that landed in the wrong field would show up too.
    EXPECT_EQ(w.entries[1]->GetStockData(), expected);
    EXPECT_EQ(messages.Count(), 0);

    // What is no number is refused with a message; the data stay.
    type(buy, "viel");
    ASSERT_EQ(messages.Count(), 1);
    EXPECT_EQ(messages.Texts()[0],
              "„Kaufkurs“ ist keine Zahl. Bitte eine Zahl wie 12,5 eingeben oder das Feld leeren.");
    EXPECT_EQ(w.entries[1]->GetStockData(), expected);

    // An emptied field is unset; the form shows the marked row's data again.
    type(buy, "");
    // An emptied field means no value at all, which is not the same as a price of 0.
    expected.buyPrice.reset();
    EXPECT_EQ(w.entries[1]->GetStockData(), expected);
    // Leaving the row and coming back makes the form load its texts from the entry again, in
    // German notation.
    list->setCurrentRow(0);
    list->setCurrentRow(1);
    EXPECT_EQ(quantity->text(), "2,5");
    EXPECT_EQ(above->text(), "1300");
    if (const QString shots = qEnvironmentVariable("TICKORA_SCREENSHOT_DIR"); !shots.isEmpty())
        editor.grab().save(shots + "/editor-form.png");
}

} // namespace
