// What a Debian or Ubuntu desktop gets: the desktop entry and the AppStream
// file as their validators see them, the manual pages as man renders them,
// and the Debian package that cpack builds from this tree, checked by
// dpkg-deb and lintian and installed into a scratch root and removed again.
#include "TestDirs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {
// The result of one external program. The exit code is -1 if it did not start, crashed or ran out
// of time, so a check for 0 covers those cases too.
struct ProcessRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs a program to its end, for at most two minutes. A program that could not be started also
// takes the first return, since waitForFinished is false then as well; err then holds the
// program's name instead of its output.
ProcessRun RunProgram(const QString& program, const QStringList& arguments,
                      const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    ProcessRun run;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        run.err = program + " did not finish";
        return run;
    }
    // QProcess gives no meaningful exit code after a crash, so the exit status is asked first.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// cleanPath resolves the ".." and drops a trailing slash, so the slash is added again: callers
// append file names directly.
QString GeneratedDir() {
    return QDir::cleanPath(BinDir() + "../packaging") + "/";
}

// The full path of a program on the PATH, or an empty string if it is not there; the tests skip on
// that instead of failing.
QString Tool(const char* name) {
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

// A file that cannot be opened reads as an empty string. Callers compare the text with something
// that is not empty, so a missing file fails their check.
QString ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(Package, DesktopEntryAndAppStreamFileAreValid) {
    if (!QFileInfo::exists(BinDir() + "tickora"))
        GTEST_SKIP() << "the desktop program is not part of this build";
    const QString desktopValidate = Tool("desktop-file-validate");
    const QString appstreamcli = Tool("appstreamcli");
    if (desktopValidate.isEmpty() || appstreamcli.isEmpty())
        GTEST_SKIP()
            << "desktop-file-validate (desktop-file-utils) or appstreamcli (appstream) is not installed";

    const ProcessRun desktop =
        RunProgram(desktopValidate, {QString(TICKORA_SOURCE_DIR) + "/packaging/tickora.desktop"});
    EXPECT_EQ(desktop.exitCode, 0) << desktop.err.toStdString();
    // The validator can print hints and still exit with 0, so the exit code alone is not enough.
    EXPECT_EQ(desktop.out + desktop.err, "") << "every hint counts";

    // Pedantic: infos and pedantic remarks would show as lines "I:" or "P:".
    const QString metainfo = GeneratedDir() + TICKORA_APP_ID ".metainfo.xml";
    ASSERT_TRUE(QFileInfo::exists(metainfo)) << metainfo.toStdString();
    // Without the network the result does not depend on whether the addresses in the file can be
    // reached at the moment.
    const ProcessRun appstream = RunProgram(appstreamcli, {"validate", "--pedantic", "--no-net", metainfo});
    EXPECT_EQ(appstream.exitCode, 0) << appstream.out.toStdString();
    // The multiline option makes ^ match at the start of each line; otherwise only a remark on the
    // very first line would be found.
    EXPECT_FALSE(appstream.out.contains(QRegularExpression("^[EWIP]: ", QRegularExpression::MultilineOption)))
        << appstream.out.toStdString();
    const QString text = ReadAll(metainfo);
    EXPECT_TRUE(text.contains("<release version=\"" TICKORA_VERSION "\"")) << "the release of this build";
    EXPECT_TRUE(text.contains("<summary xml:lang=\"de\">"));
    EXPECT_TRUE(text.contains("<launchable type=\"desktop-id\">tickora.desktop</launchable>"));
}

// The options of each tool as its --help lists them ("--dir", "--informer-port").
QStringList OptionsInHelp(const QString& tool) {
    const ProcessRun help = RunProgram(BinDir() + tool, {"--help"});
    QStringList options;
    // The lookbehind refuses dashes inside a word or a longer row of dashes. The name ends at the
    // first character that is neither a lower-case letter nor a dash, so "--dir=PATH" gives
    // "--dir".
    const QRegularExpression option("(?<![\\w-])--[a-z][a-z-]*");
    for (auto m = option.globalMatch(help.out); m.hasNext();) {
        const QString found = m.next().captured();
        // The help text may mention an option several times; each is listed once, in the order of
        // its first mention.
        if (!options.contains(found))
            options.append(found);
    }
    return options;
}

TEST(Package, ManualPagesRenderWithoutWarningsAndNameEveryOption) {
    const QString man = Tool("man");
    if (man.isEmpty())
        GTEST_SKIP() << "man (man-db) is not installed";
    const QStringList pages = QDir(GeneratedDir() + "man").entryList({"*.1.gz"}, QDir::Files);
    // No pages at all means the build had no scdoc and skips the test; a single missing page is a
    // failure below.
    if (pages.isEmpty())
        GTEST_SKIP() << "this build made no manual pages (scdoc is not installed)";
    QStringList expected = {"tickora-market.1.gz", "tickora-update.1.gz", "tsdrun.1.gz"};
    if (QFileInfo::exists(BinDir() + "tickora"))
        expected.append("tickora.1.gz");
    for (const QString& page : expected)
        EXPECT_TRUE(pages.contains(page)) << page.toStdString();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A fixed width keeps the line breaks independent of the terminal, and the UTF-8 locale keeps
    // the umlauts intact in the captured output.
    env.insert("MANWIDTH", "80");
    env.insert("LC_ALL", "C.UTF-8");
    for (const QString& page : pages) {
        SCOPED_TRACE(page.toStdString());
        // ".1.gz" has five characters, so "tickora-update.1.gz" leaves "tickora-update".
        const QString program = page.chopped(5); // "tickora-update.1.gz"
        // With -l man renders this very file instead of searching the installed manuals, where
        // another Tickora could be found.
        const ProcessRun shown = RunProgram(man, {"--warnings", "-l", GeneratedDir() + "man/" + page}, env);
        EXPECT_EQ(shown.exitCode, 0);
        EXPECT_EQ(shown.err, "");
        for (const char* heading : {"BEZEICHNUNG", "BESCHREIBUNG", "SIEHE AUCH"})
            EXPECT_TRUE(shown.out.contains(QString::fromLatin1("\n") + heading + "\n")) << heading;
        EXPECT_TRUE(shown.out.contains(program + " - ")) << "the whatis line";
        EXPECT_TRUE(shown.out.contains("Tickora " TICKORA_VERSION)) << "the version in the footer";
        // A page that misses an option of the tool's --help has fallen behind.
        if (program == "tickora")
            continue;
        // The options are looked up in the roff source, not in the rendered page, where a line
        // break could split them.
        const QString roff = ReadAll(GeneratedDir() + "man/" + program + ".1");
        const QStringList options = OptionsInHelp(program);
        // Guards the loop below: if the help could not be run or parsed, the list would be empty
        // and the loop would pass without checking anything.
        EXPECT_GE(options.size(), 3);
        for (const QString& option : options)
            EXPECT_TRUE(roff.contains("\\fB" + option + "\\fR")) << option.toStdString();
    }
}

// The lines of dpkg-deb --contents, as paths below the root ("usr/bin/tsdrun").
QStringList PackagedPaths(const QString& listing) {
    QStringList paths;
    for (const QString& line : listing.split('\n', Qt::SkipEmptyParts)) {
        // The path is the last field of a listing line. "./usr/bin/" becomes "usr/bin", and the
        // root entry "./" becomes an empty string, which the check of the package's directories
        // has to allow.
        QString path = line.section(' ', -1);
        if (path.startsWith("./"))
            path = path.mid(2);
        if (path.endsWith('/'))
            path.chop(1);
        paths.append(path);
    }
    return paths;
}

TEST(Package, DebianPackageBuildsPassesLintianInstallsAndLeavesTheUsersFilesWhenRemoved) {
    if (!QFileInfo::exists(BinDir() + "tickora"))
        GTEST_SKIP() << "the desktop program is not part of this build";
    if (!TICKORA_PACKAGE_TREE)
        GTEST_SKIP()
            << "this tree's binaries are built with sanitizers; the package comes from the Release tree";
    // The skips come before the costly steps: building the package, lintian and dpkg start only
    // when all of them can run.
    if (::geteuid() != 0)
        GTEST_SKIP() << "not root: dpkg --root and lintian's checks of owners want root";
    for (const char* tool : {"dpkg", "dpkg-deb", "dpkg-shlibdeps", "lintian"})
        if (Tool(tool).isEmpty())
            GTEST_SKIP() << tool << " is not installed (dpkg, dpkg-dev, lintian)";

    // The package and the scratch root both lie in here, so everything is deleted when the test
    // ends, even after a failed ASSERT.
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString buildDir = QDir::cleanPath(BinDir() + "..");
    // Packs what the build tree holds, by its own CPackConfig.cmake; -B sends the package to the
    // temporary directory instead of the tree.
    const ProcessRun cpack = RunProgram(
        TICKORA_CPACK, {"-G", "DEB", "--config", buildDir + "/CPackConfig.cmake", "-B", temp.path()});
    ASSERT_EQ(cpack.exitCode, 0) << cpack.out.toStdString() << cpack.err.toStdString();
    const QStringList debs = QDir(temp.path()).entryList({"tickora_" TICKORA_VERSION "_*.deb"}, QDir::Files);
    // Exactly one file may match: none would mean a wrong name or version, and with several it
    // would be unclear which one is tested.
    ASSERT_EQ(debs.size(), 1) << cpack.out.toStdString();
    const QString deb = temp.path() + "/" + debs.first();

    const ProcessRun info = RunProgram("dpkg-deb", {"--info", deb});
    ASSERT_EQ(info.exitCode, 0) << info.err.toStdString();
    // dpkg-deb indents the control fields by one space and the lines of the long description by
    // one more, which is why "Deutsch" is searched with two.
    EXPECT_TRUE(info.out.contains("\n Package: tickora\n"));
    EXPECT_TRUE(info.out.contains("\n Version: " TICKORA_VERSION "\n"));
    EXPECT_TRUE(info.out.contains("\n Maintainer: "));
    EXPECT_TRUE(info.out.contains("\n  Deutsch: Tickora ")) << "the German description";
    const QRegularExpressionMatch depends = QRegularExpression("\n Depends: ([^\n]*)\n").match(info.out);
    ASSERT_TRUE(depends.hasMatch()) << info.out.toStdString();
    // Qt's German texts as a dependency; the libraries as dpkg-shlibdeps found them.
    for (const char* dependency :
         {"qt6-translations-l10n", "libqt6sql6-sqlite", "libc6 (", "libqt6widgets6 (", "libcurl4 ("})
        EXPECT_TRUE(depends.captured(1).contains(dependency)) << dependency;
    // Every package named is a real one: each is installed here, where the program runs.
    for (const QString& item : depends.captured(1).split(", ")) {
        // Cuts the version condition off: "libc6 (>= N)" leaves "libc6".
        const QString name = item.section(' ', 0, 0);
        const ProcessRun status = RunProgram("dpkg-query", {"-W", "-f=${Status}", name});
        EXPECT_TRUE(status.out.endsWith("installed")) << name.toStdString();
    }

    const ProcessRun contents = RunProgram("dpkg-deb", {"--contents", deb});
    ASSERT_EQ(contents.exitCode, 0) << contents.err.toStdString();
    const QStringList paths = PackagedPaths(contents.out);
    QStringList expected = {"usr/bin/tickora",
                            "usr/bin/tickora-update",
                            "usr/bin/tickora-market",
                            "usr/bin/tsdrun",
                            "usr/share/tickora/Settings.ini",
                            "usr/share/tickora/yahoo.tsd",
                            "usr/share/tickora/Beispiel.tkl",
                            "usr/share/tickora/sources/yahoo_chart.ini",
                            "usr/share/applications/tickora.desktop",
                            "usr/share/metainfo/" TICKORA_APP_ID ".metainfo.xml",
                            "usr/share/icons/hicolor/scalable/apps/tickora.svg",
                            "usr/share/doc/tickora/copyright",
                            "usr/share/doc/tickora/changelog.gz"};
    for (const char* size : {"16x16", "22x22", "24x24", "32x32", "48x48", "64x64", "128x128", "256x256"})
        expected.append(QString("usr/share/icons/hicolor/%1/apps/tickora.png").arg(size));
    // Four programs in two directories make eight pages, for example
    // usr/share/man/de/man1/tsdrun.1.gz: the German pages also lie in the default directory, so
    // man finds them in any language.
    for (const char* program : {"tickora", "tickora-update", "tickora-market", "tsdrun"})
        for (const char* dir : {"usr/share/man/man1/", "usr/share/man/de/man1/"})
            expected.append(QString("%1%2.1.gz").arg(dir, program));
    for (const QString& path : expected)
        EXPECT_TRUE(paths.contains(path)) << path.toStdString();
    EXPECT_FALSE(paths.contains("usr/share/qt6/translations/qtbase_de.qm")) << "a dependency, not a copy";
    for (const QString& path : paths)
        EXPECT_TRUE(path.isEmpty() || path == "usr" || path.startsWith("usr/bin") ||
                    path.startsWith("usr/share"))
            << path.toStdString();

    const ProcessRun lintian = RunProgram("lintian", {deb});
    EXPECT_EQ(lintian.exitCode, 0) << lintian.out.toStdString() << lintian.err.toStdString();
    // Looks for errors alone; a line that starts with "W:" does not fail this check.
    EXPECT_FALSE(lintian.out.contains(QRegularExpression("^E: ", QRegularExpression::MultilineOption)))
        << lintian.out.toStdString();

    // A scratch root with an empty dpkg database; the dependencies are this
    // machine's (the installed programs run with its libraries).
    const QString root = temp.path() + "/root";
    for (const char* dir : {"info", "updates", "triggers"})
        ASSERT_TRUE(QDir().mkpath(root + "/var/lib/dpkg/" + dir));
    for (const char* file : {"status", "available"}) {
        QFile empty(root + "/var/lib/dpkg/" + file);
        // Opening for writing creates the file with no content, and the QFile closes it at the end
        // of each pass, before dpkg reads it.
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    }
    // The empty database knows none of the dependencies, so without --force-depends dpkg would
    // refuse to configure the package.
    const ProcessRun install = RunProgram("dpkg", {"--root=" + root, "--force-depends", "--install", deb});
    ASSERT_EQ(install.exitCode, 0) << install.out.toStdString() << install.err.toStdString();

    // Started by its path in the scratch root without chroot, so the program must find its own
    // files relative to where it lies or on this machine.
    const ProcessRun help = RunProgram(root + "/usr/bin/tickora-update", {"--help"});
    EXPECT_EQ(help.exitCode, 0) << help.err.toStdString();
    EXPECT_TRUE(help.out.startsWith("Aufruf: tickora-update ")) << help.out.toStdString();

    // The installed ticker works in the user's data directory, seeded from
    // /usr/share/tickora, and writes nothing below /usr.
    const QString home = root + "/home/anna";
    const QString data = home + "/.local/share/tickora/";
    ASSERT_TRUE(QDir().mkpath(home));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    // These variables take precedence over HOME. Left in place, they could lead the program to the
    // data of the user who runs the tests.
    env.remove("XDG_DATA_HOME");
    env.remove("XDG_CONFIG_HOME");
    const ProcessRun history = RunProgram(root + "/usr/bin/tickora-update", {"--history", "SAP.ETR"}, env);
    // Exit code 1 is the expected answer for an empty history; the run serves to have the data
    // directory created and filled.
    EXPECT_EQ(history.exitCode, 1) << "no prices stored yet: " << history.err.toStdString();
    for (const char* name : {"Settings.ini", "yahoo.tsd", "sources/yahoo_chart.ini"})
        EXPECT_TRUE(QFileInfo::exists(data + name)) << name;
    // The price database must not appear beside the shipped files or beside the program.
    EXPECT_FALSE(QFileInfo::exists(root + "/usr/share/tickora/Verlauf.sqlite"));
    EXPECT_FALSE(QFileInfo::exists(root + "/usr/bin/Verlauf.sqlite"));
    // Stands for a file the user made: the package does not contain it, so dpkg does not know it.
    // It is closed before the purge so that its text is on disk when it is compared.
    QFile config(data + "Config.xml");
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("<TickoraConfig/>\n");
    config.close();

    // Purging goes further than removing, since it also deletes configuration files, so what is
    // left afterwards is what the package never owned.
    const ProcessRun purge = RunProgram("dpkg", {"--root=" + root, "--purge", "tickora"});
    ASSERT_EQ(purge.exitCode, 0) << purge.out.toStdString() << purge.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(root + "/usr/bin/tickora-update"));
    // dpkg leaves a directory in place if it holds files it does not know, so this also shows that
    // the runs above added nothing there.
    EXPECT_FALSE(QFileInfo::exists(root + "/usr/share/tickora"));
    EXPECT_EQ(ReadAll(data + "Config.xml"), "<TickoraConfig/>\n") << "the user's files stay";
    // This copy was made by the program at its first start, not by dpkg, so it counts as the
    // user's file and stays.
    EXPECT_TRUE(QFileInfo::exists(data + "Settings.ini"));
}
} // namespace
