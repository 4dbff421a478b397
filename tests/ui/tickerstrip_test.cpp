// The ticker strip ("Laufband") and the tray's menu: entries in the list's
// order and colours, motion by the clock, a pause under the pointer, no timer
// work while hidden, a click that asks for a chart; the window's menu and the
// tray's follow every update.
#include "DesktopPresence.h"
#include "MainDialog.h"
#include "MainList.h"
#include "MessageRecorder.h"
#include "QuoteListView.h"
#include "TestDirs.h"
#include "TickerStrip.h"
#include "TrayStayChoice.h"
#include "WaitFor.h"
#include "update/UpdateNotice.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QPainter>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {
// Counts the timer events a widget gets.
class TimerCounter : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Timer)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

int Count(const QImage& image, const QRect& rect, const QColor& colour) {
    int n = 0;
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += image.pixelColor(x, y).rgb() == colour.rgb() ? 1 : 0;
    return n;
}

const QList<TickerStrip::Entry> Entries = {{1, "714300.FSE", "12.50", "-0.30", "Autowerte"},
                                           {2, "RTFB.ETR", "8.10", "+0.05", "Autowerte"},
                                           {4, "GLRR.NYS", "101.20", "-1.25", "US-Werte"}};

TEST(TickerStrip, EntriesInTheListsOrderWithTheirColours) {
    TickerStrip strip;
    strip.resize(900, strip.height());
    strip.SetEntries(Entries);
    ASSERT_EQ(strip.EntryCount(), 3);
    // With the band's start at the left edge: the entries one after the other.
    QImage image(strip.size(), QImage::Format_RGB32);
    {
        QPainter painter(&image);
        strip.PaintFrame(painter, strip.width());
    }
    const QFontMetrics metrics(strip.font());
    const int blank = metrics.horizontalAdvance(' ');
    int x = 0;
    for (const TickerStrip::Entry& e : Entries) {
        const int changeAt = x + metrics.horizontalAdvance(e.label + ' ' + e.price + ' ');
        const int width = metrics.horizontalAdvance(e.change);
        const QRect change(changeAt, 0, width, strip.height());
        const QColor want = e.change.startsWith('-') ? QuoteListView::FallingRed : QuoteListView::RisingGreen;
        EXPECT_GT(Count(image, change, want), 0) << e.label.toStdString();
        EXPECT_EQ(Count(image, QRect(x, 0, metrics.horizontalAdvance(e.label), strip.height()), want), 0)
            << "the symbol in the text colour";
        x = changeAt + width + 4 * blank;
    }
}

TEST(TickerStrip, ShowsTheChosenCategoriesOrAll) {
    TickerStrip strip;
    strip.SetEntries({{1, "A.ETR", "1.00", "+0.10", "Autowerte"},
                      {2, "B.ETR", "2.00", "-0.10", "Autowerte"},
                      {4, "C.NYS", "3.00", "+0.20", "US-Werte"}});
    EXPECT_EQ(strip.EntryCount(), 3);
    strip.SetCategories({"US-Werte"});
    EXPECT_EQ(strip.EntryCount(), 1);
    EXPECT_EQ(strip.EntryAt(strip.width() + 2), 4);
    strip.SetCategories({"US-Werte", "Autowerte"});
    EXPECT_EQ(strip.EntryCount(), 3);
    strip.SetCategories({});
    EXPECT_EQ(strip.EntryCount(), 3);
}

TEST(TickerStrip, MovesByTheClockStopsUnderThePointerAndDoesNothingHidden) {
    TickerStrip strip;
    strip.SetEntries(Entries);
    strip.SetAtTop(false); // away from the pointer, which rests at the screen's corner
    // The strip's frames: every timer event of the strip and of its timer.
    TimerCounter timers;
    strip.installEventFilter(&timers);
    for (QObject* child : strip.children())
        child->installEventFilter(&timers);
    EXPECT_FALSE(strip.Moving());
    strip.show();
    EXPECT_TRUE(strip.Moving());
    EXPECT_LE(strip.FrameInterval(), 17) << "a frame per refresh of the screen";
    const double before = strip.Phase();
    QTest::qWait(150);
    EXPECT_GT(strip.Phase(), before + strip.Speed() * 0.1);
    // Frames come from the timer; a busy machine may hold back a few of them.
    EXPECT_TRUE(WaitFor([&] { return timers.count > 3; }, 5000)) << timers.count;

    // Under the pointer it stands.
    QEnterEvent enterEvent(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&strip, &enterEvent);
    EXPECT_TRUE(strip.Paused());
    EXPECT_FALSE(strip.Moving());
    const double paused = strip.Phase();
    QTest::qWait(60);
    EXPECT_EQ(strip.Phase(), paused);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&strip, &leave);
    EXPECT_TRUE(strip.Moving());

    // Hidden: no timer at all.
    strip.hide();
    EXPECT_FALSE(strip.Moving());
    timers.count = 0;
    QTest::qWait(200);
    EXPECT_EQ(timers.count, 0);
}

TEST(TickerStrip, AClickOnAnEntryAsksForItsChart) {
    TickerStrip strip;
    strip.resize(900, strip.height());
    strip.SetEntries(Entries);
    QSignalSpy charts(&strip, &TickerStrip::ChartRequested);
    // Not moving (never shown): the band starts at the right edge; one second entry is in sight there.
    strip.SetSpeed(60);
    const QFontMetrics metrics(strip.font());
    EXPECT_EQ(strip.EntryAt(strip.width() + 2), 1);
    EXPECT_EQ(strip.EntryAt(strip.width() - 2), -1) << "between the last entry and the first";
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&strip, &press);
    ASSERT_EQ(charts.count(), 1);
    EXPECT_EQ(charts.first().first().toInt(), strip.EntryAt(2));
}

TEST(TickerStrip, TheWindowsMenuAndTheTraysFollowTheUpdates) {
    TempProgramDir dir(true);
    dir.Write("Config.xml",
              "<TickoraConfig><Stocks><Category>Autowerte</Category><Stock>714300.FSE</Stock>"
              "<Stock>RTFB.ETR</Stock></Stocks><General><NewsName/><NewsURL/><NewsTSD/></General>"
              "</TickoraConfig>");
    MessageRecorder messages;
    auto dialog = std::make_unique<MainDialog>();
    dialog->show();
    QApplication::processEvents();
    auto* strip = QApplication::topLevelWidgets().isEmpty() ? nullptr : [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* s = qobject_cast<TickerStrip*>(w))
                return s;
        return static_cast<TickerStrip*>(nullptr);
    }();
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->windowTitle(), "Laufband");
    EXPECT_FALSE(strip->isVisible());
    QAction* ticker = dialog->findChild<QMenu*>("optionsMenu")->findChild<QAction*>("tickerAction");
    ASSERT_NE(ticker, nullptr);
    EXPECT_EQ(ticker->text(), "&Laufband");
    ticker->trigger();
    EXPECT_TRUE(strip->isVisible());

    // The tray's menu, and an update that both follow.
    auto* tray = dialog->findChild<QMenu*>("trayMenu");
    ASSERT_NE(tray, nullptr);
    QStringList items;
    for (QAction* a : tray->actions())
        items << a->text();
    EXPECT_EQ(items, QStringList({"Fenster &zeigen", "&Update", "&Laufband", "&Ende"}));
    {
        WatchList& list = dialog->GetWatchList();
        QMutexLocker lock(&list.Mutex());
        list.entries[1]->EditQuote().price = "12.50";
        list.entries[1]->EditQuote().change = "-0.30";
        StockData data;
        data.quantity = 10;
        data.buyPrice = 10;
        list.entries[1]->SetStockData(data);
    }
    QCoreApplication::postEvent(dialog.get(), new QEvent(QEvent::Type(WM_UPDATE_FINISHED)));
    QApplication::processEvents();
    EXPECT_EQ(strip->EntryCount(), 1) << "the securities with a price";
    auto* presence = dialog->findChild<DesktopPresence*>();
    ASSERT_NE(presence, nullptr);
    const QString tip = presence->TrayToolTip();
    EXPECT_TRUE(tip.startsWith("Tickora\nDepot: 125,00")) << tip.toStdString();
    EXPECT_TRUE(tip.contains("Heute: -3,00")) << tip.toStdString();

    tray->findChild<QAction*>("trayStripAction")->trigger();
    EXPECT_FALSE(strip->isVisible());
    tray->findChild<QAction*>("trayUpdateAction")->trigger();
    EXPECT_TRUE(dialog->UpdateRunning(0) || dialog->StatusLine() != "");
    // "Ende" ends and saves as the window's close does; the strip goes with it.
    tray->findChild<QAction*>("trayEndAction")->trigger();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(dir.Read("Config.xml").contains("qty=\"10\""));
}
} // namespace

namespace {
// Closing the window with a tray icon asks once whether Tickora stays in the
// tray; the answer holds for later closes and for the next start. Without a
// tray, or after "Ende", nothing is asked and the close ends the program.
TEST(TrayStayChoiceTest, AsksOnceAndTheAnswerIsRemembered) {
    TempProgramDir dir;
    const QString ini = dir.File("tickora.ini");
    for (const bool answer : {true, false}) {
        int asked = 0;
        TrayStayChoice choice([&] {
            ++asked;
            return answer;
        });
        EXPECT_FALSE(choice.Stays(false, false)) << "no tray";
        EXPECT_FALSE(choice.Stays(true, true)) << "Ende";
        EXPECT_EQ(asked, 0);
        EXPECT_EQ(choice.Stays(true, false), answer);
        EXPECT_EQ(choice.Stays(true, false), answer);
        EXPECT_EQ(asked, 1);
        {
            QSettings settings(ini, QSettings::IniFormat);
            choice.Save(settings);
        }

        int askedAgain = 0;
        TrayStayChoice restarted([&] { return ++askedAgain, !answer; });
        restarted.Restore(QSettings(ini, QSettings::IniFormat));
        EXPECT_EQ(restarted.Stays(true, false), answer);
        EXPECT_EQ(askedAgain, 0) << "the answer of the last run holds";
    }

    // Not asked yet (or a value this program does not know): asks.
    for (const char* stored : {"-1", "7"}) {
        {
            QSettings settings(ini, QSettings::IniFormat);
            settings.setValue("Tray/Stay", stored);
        }
        int asked = 0;
        TrayStayChoice choice([&] { return ++asked, true; });
        choice.Restore(QSettings(ini, QSettings::IniFormat));
        EXPECT_TRUE(choice.Stays(true, false));
        EXPECT_EQ(asked, 1) << stored;
    }
}
} // namespace

namespace {
// The strip writes the prices and changes as the program's own figures, the
// price in its currency where known; a text that is no figure stays as the
// source sent it.
TEST(TickerEntries, PricesAndChangesAreWrittenTheGermanWay) {
    TempProgramDir dir;
    QuoteListView view;
    WatchList watchList;
    MainList list(&view, watchList, [](int width) { return width; });
    {
        QMutexLocker lock(&watchList.Mutex());
        const auto set = [&](const char* symbol, const char* price, const char* change,
                             const char* currency) {
            QuoteEntry* e = watchList.entries[watchList.FindOrAddStock(symbol)];
            e->EditQuote().price = price;
            e->EditQuote().change = change;
            e->EditQuote().currency = currency;
        };
        set("A.ETR", "1,234.5", "+12.3", "EUR");
        set("B.NYS", "0.0053", "-0.0001", "");
        set("C.NYS", "n/a", "", "USD");
        set("D.LSE", "512.0", "-3", "GBp");
    }
    QStringList texts;
    for (const TickerStrip::Entry& e : list.TickerEntries())
        texts << e.label + ' ' + e.price + ' ' + e.change;
    EXPECT_EQ(texts, QStringList({"A.ETR 1.234,50 EUR +12,30", "B.NYS 0,0053 -0,0001", "C.NYS n/a ",
                                  "D.LSE 512,00 GBp -3,00"}));
}
} // namespace

namespace {
void SendMouse(QWidget& w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(at), QPointF(w.mapToGlobal(at)), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
}

// The strip is the screen's width until the user drags the grip at its right
// end; the width holds with its other settings, never beyond the screen, and
// "Ganze Bildschirmbreite" gives the screen's width back.
TEST(TickerStrip, TheGripAtTheRightEndDragsTheWidthWhichIsRemembered) {
    TempProgramDir dir;
    TickerStrip strip;
    strip.SetEntries(Entries);
    const QRect screen = strip.screen()->availableGeometry();
    ASSERT_GT(screen.width(), 400);
    EXPECT_EQ(strip.width(), screen.width());
    EXPECT_EQ(strip.StripWidth(), 0);
    QSignalSpy charts(&strip, &TickerStrip::ChartRequested);

    const int y = strip.height() / 2;
    const auto drag = [&](int by) {
        const QPoint grip(strip.width() - 2, y);
        SendMouse(strip, QEvent::MouseButtonPress, grip, Qt::LeftButton);
        SendMouse(strip, QEvent::MouseMove, grip + QPoint(by / 2, 0), Qt::LeftButton);
        SendMouse(strip, QEvent::MouseMove, grip + QPoint(by, 0), Qt::LeftButton);
        SendMouse(strip, QEvent::MouseButtonRelease, grip + QPoint(by, 0), Qt::NoButton);
    };
    drag(-300);
    EXPECT_EQ(strip.width(), screen.width() - 300);
    EXPECT_EQ(strip.x(), screen.left());
    EXPECT_EQ(charts.count(), 0) << "the grip opens no chart";
    // A move without the button pressed changes nothing.
    SendMouse(strip, QEvent::MouseMove, QPoint(10, y), Qt::NoButton);
    EXPECT_EQ(strip.width(), screen.width() - 300);

    const QString ini = dir.File("tickora.ini");
    {
        QSettings settings(ini, QSettings::IniFormat);
        strip.Save(settings);
    }
    TickerStrip again;
    again.Restore(QSettings(ini, QSettings::IniFormat));
    EXPECT_EQ(again.width(), screen.width() - 300);

    drag(-10 * screen.width());
    EXPECT_EQ(strip.width(), TickerStrip::MinWidth);
    drag(10 * screen.width());
    EXPECT_EQ(strip.width(), screen.width()) << "never beyond the screen";
    EXPECT_EQ(strip.StripWidth(), 0) << "dragged to the edge: the screen's width";
    strip.SetStripWidth(3 * screen.width());
    EXPECT_EQ(strip.width(), screen.width());
    strip.SetStripWidth(500);
    strip.SetStripWidth(0);
    EXPECT_EQ(strip.width(), screen.width());
}
} // namespace
