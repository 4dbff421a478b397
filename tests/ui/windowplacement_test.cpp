// A window comes back where it was, and onto a smaller screen than the one it
// was closed on, shrunk and moved so that all of it can be seen.
#include "MainDialog.h"
#include "MessageRecorder.h"
#include "TestDirs.h"
#include "WindowPlacement.h"

#include <QApplication>
#include <QScreen>
#include <QSettings>

#include <gtest/gtest.h>

namespace {
TEST(WindowPlacement, AWindowSavedOnALargerScreenIsShrunkAndMovedOntoTheSmallerOne) {
    const QList<QRect> laptop = {QRect(0, 0, 1280, 800)};
    const QSize desktop(1600, 1000);
    struct Case {
        const char* what;
        QRect wanted;
        QSize savedOn;
        QRect placed;
    };
    const Case cases[] = {
        {"as large as the larger screen", {0, 0, 1600, 1000}, desktop, {0, 0, 1280, 800}},
        {"fits, but ran off the right and bottom", {500, 300, 1000, 700}, desktop, {280, 100, 1000, 700}},
        {"fits where it was", {100, 50, 900, 600}, desktop, {100, 50, 900, 600}},
        {"too high only", {100, 40, 800, 900}, desktop, {100, 0, 800, 800}},
        // Saved on a screen no larger: the user's place holds, even partly outside.
        {"same screen", {500, 300, 1000, 700}, QSize(1280, 800), {500, 300, 1000, 700}},
        {"nothing known of the screen", {500, 300, 1000, 700}, QSize(), {500, 300, 1000, 700}},
        // A title out of reach is moved onto the first screen as before.
        {"off every screen", {5000, 50, 500, 400}, desktop, {390, 200, 500, 400}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowPlacement::PlaceOnScreen(c.wanted, laptop, c.savedOn), c.placed) << c.what;
}

TEST(WindowPlacement, TheMainWindowClosedOnALargerScreenOpensWithinThisOne) {
    TempProgramDir dir(true);
    dir.Write("Config.xml", "<TickoraConfig><Stocks/><General><NewsName/><NewsURL/><NewsTSD/></General>"
                            "</TickoraConfig>");
    MessageRecorder messages;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    {
        QSettings settings(dir.UserConfigDir() + "/tickora/tickora.ini", QSettings::IniFormat);
        settings.setValue("Window/Geometry", QRect(screen.left() + 200, screen.top() + 100,
                                                   screen.width() + 300, screen.height() + 200));
        settings.setValue("Window/Screen", screen.size() + QSize(600, 400));
    }
    {
        MainDialog dialog;
        dialog.show();
        QApplication::processEvents();
        // As wide as the screen at most, and as high unless the window's
        // smallest size (eight rows of the list) is higher.
        const QRect placed = dialog.geometry();
        EXPECT_TRUE(screen.contains(placed.topLeft()));
        EXPECT_LE(placed.width(), screen.width());
        EXPECT_LE(placed.height(), std::max(screen.height(), dialog.minimumSizeHint().height()));
        EXPECT_LT(placed.height(), screen.height() + 200);
        dialog.close();
    }
    // What it saves now is this screen's size.
    const QSettings settings(dir.UserConfigDir() + "/tickora/tickora.ini", QSettings::IniFormat);
    EXPECT_EQ(settings.value("Window/Screen").toSize(), screen.size());
}
} // namespace
