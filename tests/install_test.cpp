// cmake --install into a temporary prefix, then the installed program started
// by a user who cannot write its directory: its files go to that user's data
// directory, seeded from the shipped ones.
#include "TestDirs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {
// Owner given to the home directory when the test runs as root. The setpriv arguments further down
// spell the same number out as text, so the two must change together.
constexpr int Nobody = 65534;

// Looks every 20 ms until the path exists. Existence is tested before the clock, so a file that is
// already there succeeds even with ms at 0. True says the file exists, not that its writer has
// finished with it.
bool WaitForFile(const QString& path, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!QFileInfo::exists(path)) {
        if (timer.elapsed() > ms)
            return false;
        QThread::msleep(20);
    }
    return true;
}

TEST(Install, InstalledProgramKeepsItsFilesInTheUsersDataDirectory) {
    const QString buildDir = QDir(BinDir() + "..").absolutePath();
    if (!QFileInfo::exists(BinDir() + "tickora"))
        GTEST_SKIP() << "the desktop program is not part of this build";
    const bool root = ::geteuid() == 0;
    const QString setpriv = QStandardPaths::findExecutable("setpriv");
    if (root && setpriv.isEmpty())
        GTEST_SKIP() << "running as root without setpriv: no unwritable directory to test with";

    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    QFile::setPermissions(temp.path(), QFile::permissions(temp.path()) | QFile::ReadOther | QFile::ExeOther |
                                           QFile::ReadGroup | QFile::ExeGroup);
    const QString prefix = temp.path() + "/prefix";
    QProcess install;
    install.start("cmake", {"--install", buildDir, "--prefix", prefix});
    ASSERT_TRUE(install.waitForFinished(120000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();

    for (const char* file :
         {"bin/tickora", "bin/tickora-market", "share/tickora/Settings.ini", "share/tickora/yahoo.tsd",
          "share/tickora/heise_pda.tsd", "share/tickora/Beispiel.tkl",
          "share/tickora/sources/yahoo_chart.ini", "share/tickora/stooq.tsd",
          "share/applications/tickora.desktop", "share/icons/hicolor/scalable/apps/tickora.svg"})
        EXPECT_TRUE(QFileInfo::exists(prefix + "/" + file)) << file;
    // What is installed asks the services of today, not the simulator.
    QFile shipped(prefix + "/share/tickora/Settings.ini");
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    EXPECT_FALSE(shipped.readAll().contains("127.0.0.1"));
    QFile desktop(prefix + "/share/applications/tickora.desktop");
    ASSERT_TRUE(desktop.open(QIODevice::ReadOnly));
    const QByteArray entry = desktop.readAll();
    EXPECT_TRUE(entry.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(entry.contains("\nExec=tickora\n") && entry.contains("\nIcon=tickora\n"));

    // The user's home, writable by that user only.
    const QString home = temp.path() + "/home";
    const QString data = home + "/.local/share/tickora/";
    ASSERT_TRUE(QDir().mkpath(home));
    QStringList command = {prefix + "/bin/tickora"};
    if (root) {
        ASSERT_EQ(::chown(home.toLocal8Bit().constData(), Nobody, Nobody), 0);
        command = QStringList{setpriv, "--reuid=65534", "--regid=65534", "--clear-groups", "--"} + command;
    } else {
        QFile::setPermissions(prefix + "/bin", QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                                   QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    }

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_DATA_HOME", home + "/.local/share");
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("XDG_CACHE_HOME", home + "/.cache");
    env.remove("XDG_RUNTIME_DIR");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(command.first(), command.mid(1));
    ASSERT_TRUE(program.waitForStarted(10000));
    // The shipped files are copied at start, after the program has set up its
    // answer to SIGTERM: from then on a close request waits for the window,
    // which saves and ends the program.
    ASSERT_TRUE(WaitForFile(data + "yahoo.tsd", 20000));
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);

    for (const char* name : {"Settings.ini", "yahoo.tsd", "Beispiel.tkl", "sources/yahoo_chart.ini"})
        EXPECT_TRUE(QFileInfo::exists(data + name)) << name;
    // The first start seeded settings that ask the real hosts.
    QFile seeded(data + "Settings.ini");
    ASSERT_TRUE(seeded.open(QIODevice::ReadOnly));
    const QByteArray seededText = seeded.readAll();
    EXPECT_FALSE(seededText.contains("127.0.0.1"));
    EXPECT_TRUE(seededText.contains("\nUs=yahoo_chart,stooq")) << seededText.toStdString();
    QFile config(data + "Config.xml");
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    EXPECT_TRUE(config.readAll().startsWith("<TickoraConfig>"));
    EXPECT_FALSE(QFileInfo::exists(prefix + "/bin/Config.xml"));
    EXPECT_FALSE(QFileInfo::exists(prefix + "/share/tickora/Config.xml"));

    // The prefix is ours again to delete.
    QFile::setPermissions(prefix + "/bin", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
} // namespace
