// One program per list: the window and the terminal ticker lock the program
// directory; a second window says so and ends, a ticker waits up to its
// time-out and ends with status 1, and the lock of a killed process is taken
// over at once.
#include "TestDirs.h"

#include "storage/ProgramLock.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace {

bool WaitUntil(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QThread::msleep(20);
    }
    return true;
}

class ProgramLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.Write(QStringLiteral("Config.xml"), "<TickoraConfig><Stocks></Stocks></TickoraConfig>\r\n");
        dir.Write(QStringLiteral("Settings.ini"), "[Net]\r\nRequestTimeoutSeconds=1\r\n");
    }
    void Start(QProcess& process, const QString& program, QStringList arguments) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.UserConfigDir());
        process.setProcessEnvironment(env);
        process.start(BinDir() + program, QStringList{QStringLiteral("--dir"), dir.Path()} + arguments);
        ASSERT_TRUE(process.waitForStarted(10000));
    }
    bool Locked() const { return QFileInfo::exists(dir.File(ProgramLock::FileName())); }
    // The process that the lock file names, 0 when none.
    qint64 LockHolder() const {
        QLockFile file(dir.File(ProgramLock::FileName()));
        qint64 pid = 0;
        QString host, application;
        return file.getLockInfo(&pid, &host, &application) ? pid : 0;
    }
    static void Stop(QProcess& process, int signal) {
        ::kill(pid_t(process.processId()), signal);
        process.waitForFinished(20000);
    }

    TempProgramDir dir;
};

TEST_F(ProgramLockTest, ASecondWindowSaysSoAndATickerGivesUpAfterItsTimeOut) {
    QProcess window;
    Start(window, QStringLiteral("tickora"), {});
    ASSERT_TRUE(WaitUntil([&] { return Locked(); })) << "the window took no lock";

    QProcess second;
    Start(second, QStringLiteral("tickora"), {});
    ASSERT_TRUE(WaitUntil([&] {
        second.waitForReadyRead(50);
        return second.readAllStandardError().contains("Tickora läuft schon mit dieser Liste") ||
               second.state() == QProcess::NotRunning;
    }));
    Stop(second, SIGKILL); // its box waits for a click

    QProcess ticker;
    QElapsedTimer timer;
    timer.start();
    Start(ticker, QStringLiteral("tickora-update"), {});
    ASSERT_TRUE(ticker.waitForFinished(20000));
    EXPECT_EQ(ticker.exitCode(), 1);
    EXPECT_GE(timer.elapsed(), 900); // it waited for the lock
    const QString error = QString::fromUtf8(ticker.readAllStandardError());
    EXPECT_TRUE(error.contains(QStringLiteral("Tickora läuft schon mit dieser Liste")))
        << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("Nach 1 Sekunden aufgegeben."))) << error.toStdString();

    Stop(window, SIGTERM); // a close request: it saves and lets the lock go
    EXPECT_EQ(window.exitCode(), 0);
    EXPECT_FALSE(Locked());
}

TEST_F(ProgramLockTest, TheLockOfAKilledProcessIsTakenOverAtOnce) {
    QProcess watcher;
    Start(watcher, QStringLiteral("tickora-update"), {QStringLiteral("--watch"), QStringLiteral("60")});
    // Killed once the file names it: a kill between making the file and
    // writing into it leaves a file of nobody (the case further below).
    ASSERT_TRUE(WaitUntil([&] { return LockHolder() == watcher.processId(); }));
    Stop(watcher, SIGKILL);
    ASSERT_TRUE(Locked()); // left behind

    // The lock has no stale time: a holder that is gone frees it at once, one
    // that lives makes the ticker give up after its time-out with status 1 and
    // says so. That, not the time it took, tells them apart on a busy machine.
    QProcess ticker;
    Start(ticker, QStringLiteral("tickora-update"), {});
    ASSERT_TRUE(ticker.waitForFinished(20000));
    const QString error = QString::fromUtf8(ticker.readAllStandardError());
    EXPECT_EQ(ticker.exitCode(), 0) << error.toStdString();
    EXPECT_FALSE(error.contains(QStringLiteral("Tickora läuft schon"))) << error.toStdString();

    // The same for the window: a killed window's lock is no hindrance.
    QProcess window;
    Start(window, QStringLiteral("tickora"), {});
    ASSERT_TRUE(WaitUntil([&] { return LockHolder() == window.processId(); }));
    Stop(window, SIGKILL);
    QProcess again;
    Start(again, QStringLiteral("tickora"), {});
    ASSERT_TRUE(WaitUntil([&] { return LockHolder() == again.processId(); }));
    EXPECT_EQ(again.state(), QProcess::Running);
    Stop(again, SIGTERM);
    EXPECT_EQ(again.exitCode(), 0) << again.readAllStandardError().toStdString();
}

// A lock file that names no process (its owner ended before it wrote into it)
// holds the list only for a moment, not for ever.
TEST_F(ProgramLockTest, ALockFileThatNamesNobodyIsTakenOverAfterAMoment) {
    dir.Write(ProgramLock::FileName(), "");
    QFile file(dir.File(ProgramLock::FileName()));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        file.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
    file.close();
    QProcess ticker;
    Start(ticker, QStringLiteral("tickora-update"), {});
    ASSERT_TRUE(ticker.waitForFinished(20000));
    EXPECT_EQ(ticker.exitCode(), 0) << ticker.readAllStandardError().toStdString();

    // Just made, it may be a live owner's that is about to write: it is held.
    // (Its time is set a little ahead, so that no stall of a busy machine between
    // here and the lock makes it old.)
    dir.Write(ProgramLock::FileName(), "");
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        file.setFileTime(QDateTime::currentDateTime().addSecs(30), QFileDevice::FileModificationTime));
    file.close();
    ProgramLock lock;
    EXPECT_FALSE(lock.TryLock());
    EXPECT_TRUE(lock.HeldText().startsWith(QStringLiteral("Tickora läuft schon")))
        << lock.HeldText().toStdString();
}

} // namespace
