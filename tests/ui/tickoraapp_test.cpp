// The application object: the network check before the window, the window's
// run, and the program directory with its data-directory fallback.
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
// The probe timer can fire only while events are processed, so it catches a window that exists
// during an event loop inside InitInstance. A look at app.Window() after the call would miss one
// that had already gone.
TEST(TickoraApp, NetworkThatCannotStartShowsText103AndNoWindow) {
    TempProgramDir dir(true);
    MessageRecorder messages;
    TickoraApp app;
    app.initNetwork = [] { return false; };
    bool windowSeen = false;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] { windowSeen = windowSeen || app.Window(); });
    probe.start(1);
    EXPECT_EQ(app.InitInstance(), 0);
    EXPECT_FALSE(windowSeen);
    EXPECT_EQ(messages.Texts(), QStringList({"Fehler beim Initialisieren der Windows-Sockets."}));
    // A start that fails at the network leaves no configuration behind, whereas a regular run
    // writes it when the window closes.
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
    // Has to be queued before InitInstance, which returns only after the window has closed. The
    // lambda runs inside the window's event loop, and its close() is what lets the call below
    // return.
    QTimer::singleShot(100, [&] {
        ASSERT_NE(app.Window(), nullptr);
        EXPECT_TRUE(app.Window()->isVisible());
        EXPECT_TRUE(app.Window()->InitDone());
        app.Window()->close();
    });
    EXPECT_EQ(app.InitInstance(), 0);
    // The window does not outlive InitInstance, so its state can be checked only from within the
    // lambda above.
    EXPECT_EQ(app.Window(), nullptr);
    EXPECT_TRUE(dir.Read("Config.xml").contains("<General>")); // written at close
    EXPECT_EQ(messages.Count(), 0) << messages.Texts().join("|").toStdString();
}

TEST(TickoraApp, ProgramDirectoryIsTheExecutablesWhenItHoldsTheShippedFiles) {
    TempProgramDir dir(true);
    QTemporaryDir data;
    // Only the parent of the data directory exists here; the next check shows that it was not even
    // created.
    EXPECT_EQ(TickoraApp::ResolveProgramDirectory(dir.Path(), data.path() + "/tickora"), dir.Path());
    EXPECT_FALSE(QFile::exists(data.path() + "/tickora"));
}

TEST(TickoraApp, InstalledProgramUsesTheSeededDataDirectory) {
    QTemporaryDir prefix;
    const QString bin = prefix.path() + "/bin/";
    const QString share = prefix.path() + "/share/tickora/";
    QDir().mkpath(bin);
    QDir().mkpath(share);
    for (const char* name : {"Settings.ini", "yahoo.tsd", "Beispiel.tkl"}) {
        // The bin directory stays empty, which forces the fallback. QFile::copy hands on the
        // permissions of its source, so from these read-only files a plain copy would be read-only
        // too; the seeding has to add the write permission checked below.
        QFile::copy(BinDir() + name, share + name);
        QFile::setPermissions(share + name, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    QFile other(share + "README");
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    const QString data = prefix.path() + "/home/.local/share/tickora";

    const QString chosen = TickoraApp::ResolveProgramDirectory(bin, data);
    EXPECT_EQ(chosen, data + "/");
    for (const char* name : {"Settings.ini", "yahoo.tsd", "Beispiel.tkl"}) {
        QFile copy(data + "/" + name);
        EXPECT_TRUE(copy.exists()) << name;
        EXPECT_TRUE(copy.permissions() & QFile::WriteOwner) << name; // the user may edit it
    }
    EXPECT_FALSE(QFile::exists(data + "/README"));

    // The user's edits survive the next start; a file shipped later is added.
    QFile settings(data + "/Settings.ini");
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
    settings.write("[Browser]\nCommand=/usr/bin/true\n");
    settings.close();
    // This file was not in share during the first call, so the second call must fill the gap in a
    // data directory that already exists, without replacing Settings.ini.
    QFile::copy(BinDir() + "rss.tsd", share + "rss.tsd");
    EXPECT_EQ(TickoraApp::ResolveProgramDirectory(bin, data), data + "/");
    QFile again(data + "/Settings.ini");
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), "[Browser]\nCommand=/usr/bin/true\n");
    EXPECT_TRUE(QFile::exists(data + "/rss.tsd"));
}
} // namespace
