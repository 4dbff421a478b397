/*
 * Decides which directory the program reads and writes, then starts the network layer and runs the
 * main window. InitApplication comes first, since it sets the program directory for the code that
 * runs later; InitInstance then blocks until the window is closed. networkReady ties InitInstance
 * to the destructor, so the network layer is shut down only after a successful start. The
 * directory helpers join names by plain concatenation, so the paths they hand each other end in
 * "/".
 */
#include "TickoraApp.h"

#include "MainDialog.h"
#include "model/Message.h"
#include "model/ProgramDirectory.h"
#include "model/StringTable.h"
#include "text/QtTranslation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <curl/curl.h>

TickoraApp::TickoraApp() {
    initNetwork = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; };
}

TickoraApp::~TickoraApp() {
    if (networkReady)
        curl_global_cleanup();
}

bool TickoraApp::IsWritableDirectory(const QString& dir) {
    // The name is appended directly, so dir needs its closing slash. Qt replaces the XXXXXX with
    // random characters and deletes the file when probe goes out of scope.
    QTemporaryFile probe(dir + QStringLiteral(".tickora-probe-XXXXXX"));
    return probe.open();
}

namespace {
// Settings.ini must match exactly, the endings in any case: "LIST.TKL" is copied, "settings.ini"
// is not.
bool IsShippedFile(const QString& name) {
    return name == QLatin1String("Settings.ini") ||
           name.endsWith(QLatin1String(".tsd"), Qt::CaseInsensitive) ||
           name.endsWith(QLatin1String(".tkl"), Qt::CaseInsensitive);
}

QString WithSlash(QString dir) {
    if (!dir.endsWith(QLatin1Char('/')))
        dir.append(QLatin1Char('/'));
    return dir;
}
} // namespace

void TickoraApp::SeedDataDirectory(const QString& shippedDir, const QString& dataDir) {
    const QDir shipped(shippedDir);
    const QStringList names = shipped.entryList(QDir::Files | QDir::Readable);
    for (const QString& name : names) {
        if (!IsShippedFile(name) || QFileInfo::exists(dataDir + name))
            continue;
        const QString target = dataDir + name;
        if (QFile::copy(shipped.filePath(name), target))
            // An installed file is read-only; the user's copy is there to be edited.
            QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner);
    }
    // The quote sources, each one the user has not got yet.
    const QDir sources(shippedDir + QStringLiteral("sources"));
    const QStringList sourceFiles =
        sources.entryList({QStringLiteral("*.ini")}, QDir::Files | QDir::Readable);
    // QFile::copy creates no directories, so the target is made first, and only when there is
    // something to put in it.
    if (!sourceFiles.isEmpty())
        QDir().mkpath(dataDir + QStringLiteral("sources"));
    for (const QString& name : sourceFiles) {
        const QString target = dataDir + QStringLiteral("sources/") + name;
        if (!QFileInfo::exists(target) && QFile::copy(sources.filePath(name), target))
            QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner);
    }
}

// For a program in /usr/bin/ without a Settings.ini beside it, cleanPath turns
// /usr/bin/../share/tickora into /usr/share/tickora. If Settings.ini is there, the result is
// dataDir, seeded from that place. A writable directory with its own Settings.ini is used as it
// is, and nothing is copied.
QString TickoraApp::ResolveProgramDirectory(const QString& executableDir, const QString& dataDir) {
    const QString exeDir = WithSlash(executableDir);
    QString shippedDir = exeDir;
    const bool besideProgram = QFileInfo::exists(exeDir + QStringLiteral("Settings.ini"));
    if (!besideProgram) {
        const QString installed =
            QDir::cleanPath(exeDir + QStringLiteral("../share/tickora")) + QLatin1Char('/');
        if (QFileInfo::exists(installed + QStringLiteral("Settings.ini")))
            shippedDir = installed;
    }
    if (besideProgram && IsWritableDirectory(exeDir))
        return exeDir;
    if (!besideProgram && shippedDir == exeDir && IsWritableDirectory(exeDir))
        return exeDir; // nothing shipped anywhere: the program's own directory, as always
    if (dataDir.isEmpty() || !QDir().mkpath(dataDir))
        return shippedDir; // read what is there; a save reports its failure
    const QString data = WithSlash(QDir(dataDir).absolutePath());
    SeedDataDirectory(shippedDir, data);
    return data;
}

bool TickoraApp::InstallGermanTranslations() {
    // Numbers and dates as in Germany too, so that Qt's own dialogs agree with ours.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    return QtTranslation::InstallGerman();
}

bool TickoraApp::InitApplication(const QString& executablePath) {
    const QString exeDir = DirectoryOfProgram(QFileInfo(executablePath).absoluteFilePath());
    SetProgramDirectory(
        ResolveProgramDirectory(exeDir, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)));
    return true;
}

int TickoraApp::InitInstance() {
    // An empty function counts as a failed start, since calling one would throw. networkReady then
    // stays false and the destructor leaves curl alone.
    if (!initNetwork || !initNetwork()) {
        ShowMessage(LoadText(IDS_SOCKETS_FAILED), MessageIcon::Stop, MessageButtons::Ok);
        return 0;
    }
    networkReady = true;
    {
        MainDialog dialog;
        // The signal handling in main reads this pointer through Window(), so it is reset before
        // the dialog is destroyed.
        window = &dialog;
        dialog.exec(); // the result is not looked at
        window = nullptr;
    } // the window, its WatchList and every entry go here
    return 0;
}
