// The program directory of a build tree and of an installed program, and the
// user's data directory that an installed one seeds and works in.
#include "TestDirs.h"
#include "storage/ProgramFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
TEST(ProgramFiles, ProgramDirectoryIsTheExecutablesWhenItHoldsTheShippedFiles) {
    TempProgramDir dir(true);
    QTemporaryDir data;
    EXPECT_EQ(ProgramFiles::ResolveDirectory(dir.Path(), data.path() + "/tickora"), dir.Path());
    EXPECT_FALSE(QFile::exists(data.path() + "/tickora"));
}

TEST(ProgramFiles, InstalledProgramUsesTheSeededDataDirectory) {
    QTemporaryDir prefix;
    const QString bin = prefix.path() + "/bin/";
    const QString share = prefix.path() + "/share/tickora/";
    QDir().mkpath(bin);
    QDir().mkpath(share);
    for (const char* name : {"Settings.ini", "yahoo.tsd", "Beispiel.tkl"}) {
        QFile::copy(BinDir() + name, share + name);
        QFile::setPermissions(share + name, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    QFile other(share + "README");
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    const QString data = prefix.path() + "/home/.local/share/tickora";

    const QString chosen = ProgramFiles::ResolveDirectory(bin, data);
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
    QFile::copy(BinDir() + "rss.tsd", share + "rss.tsd");
    EXPECT_EQ(ProgramFiles::ResolveDirectory(bin, data), data + "/");
    QFile again(data + "/Settings.ini");
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), "[Browser]\nCommand=/usr/bin/true\n");
    EXPECT_TRUE(QFile::exists(data + "/rss.tsd"));
}
} // namespace
