// The application object: the network check before the window, the window's
// run.
#include "MainDialog.h"
#include "MessageRecorder.h"
#include "TestDirs.h"
#include "TickoraApp.h"
#include "model/ProgramDirectory.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
// Runs InitInstance from start to end with the network start replaced by a lambda. The call
// returns only once the window has closed or could not come up, so timers look at what happens in
// between. A failed start must leave one message and no Config.xml, while a good one writes the
// file at the close and leaves Window() null.
TEST(TickoraApp, NetworkThatCannotStartShowsText103AndNoWindow) {
    TempProgramDir dir(true);
    MessageRecorder messages;
    TickoraApp app;
    app.initNetwork = [] { return false; };
    bool windowSeen = false;
    QTimer probe;
    // Once true, windowSeen stays true, so a window that appears only briefly is noticed as well.
    QObject::connect(&probe, &QTimer::timeout, [&] { windowSeen = windowSeen || app.Window(); });
    probe.start(1);
    EXPECT_EQ(app.InitInstance(), 0);
    EXPECT_FALSE(windowSeen);
    EXPECT_EQ(messages.Texts(), QStringList({"Fehler beim Initialisieren der Windows-Sockets."}));
    EXPECT_FALSE(QFile::exists(dir.File("Config.xml")));
}

TEST(TickoraApp, RunsTheWindowUntilItClosesAndEndsWithZero) {
    TempProgramDir dir(true);
    dir.Write("Config.xml",
              "<TickoraConfig><Stocks><Stock>714300.FSE</Stock></Stocks><General><NewsName/><NewsURL/>"
              "<NewsTSD/></General></TickoraConfig>");
    MessageRecorder messages;
    TickoraApp app;
    app.initNetwork = [] { return true; };
    // Queued beforehand because InitInstance blocks; the close() in here is what lets it return.
    QTimer::singleShot(100, [&] {
        ASSERT_NE(app.Window(), nullptr);
        EXPECT_TRUE(app.Window()->isVisible());
        EXPECT_TRUE(app.Window()->InitDone());
        app.Window()->close();
    });
    EXPECT_EQ(app.InitInstance(), 0);
    EXPECT_EQ(app.Window(), nullptr);
    EXPECT_TRUE(dir.Read("Config.xml").contains("<General>")); // written at close
    EXPECT_EQ(messages.Count(), 0) << messages.Texts().join("|").toStdString();
}
} // namespace
