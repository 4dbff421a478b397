/*
 * Settles on one directory for the program to work in. ResolveDirectory looks for Settings.ini
 * beside the executable, then under ../share/tickora, and tests write access by creating a file;
 * failing that it turns to the data directory, which SeedDataDirectory fills from the shipped one.
 * Paths are joined as plain text, so the directories given to the probe and the seeding must end
 * in a slash.
 */
#include "storage/ProgramFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {
// The fixed name must match in case, the endings need not: "LIST.TKL" is copied, "settings.ini" is
// not.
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

bool ProgramFiles::IsWritableDirectory(const QString& dir) {
    // The object removes its file when it goes out of scope. Without the slash after dir the probe
    // would land beside the directory and test its parent.
    QTemporaryFile probe(dir + QStringLiteral(".tickora-probe-XXXXXX"));
    return probe.open();
}

void ProgramFiles::SeedDataDirectory(const QString& shippedDir, const QString& dataDir) {
    const QDir shipped(shippedDir);
    const QStringList names = shipped.entryList(QDir::Files | QDir::Readable);
    for (const QString& name : names) {
        // A file the user has deleted counts as missing and comes back at the next seeding.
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
    // QFile::copy makes no directories, so the copies below need this one first.
    if (!sourceFiles.isEmpty())
        QDir().mkpath(dataDir + QStringLiteral("sources"));
    for (const QString& name : sourceFiles) {
        const QString target = dataDir + QStringLiteral("sources/") + name;
        if (!QFileInfo::exists(target) && QFile::copy(sources.filePath(name), target))
            QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner);
    }
}

QString ProgramFiles::ResolveDirectory(const QString& executableDir, const QString& dataDir) {
    const QString exeDir = WithSlash(executableDir);
    QString shippedDir = exeDir;
    const bool besideProgram = QFileInfo::exists(exeDir + QStringLiteral("Settings.ini"));
    if (!besideProgram) {
        // From /usr/bin/ this gives /usr/share/tickora/; cleanPath drops a slash at the end, hence
        // the one added.
        const QString installed =
            QDir::cleanPath(exeDir + QStringLiteral("../share/tickora")) + QLatin1Char('/');
        if (QFileInfo::exists(installed + QStringLiteral("Settings.ini")))
            shippedDir = installed;
    }
    if (besideProgram && IsWritableDirectory(exeDir))
        return exeDir;
    // A Settings.ini found under share rules this out, even when exeDir could be written.
    if (!besideProgram && shippedDir == exeDir && IsWritableDirectory(exeDir))
        return exeDir; // nothing shipped anywhere: the program's own directory, as always
    if (dataDir.isEmpty() || !QDir().mkpath(dataDir))
        return shippedDir; // read what is there; a save reports its failure
    const QString data = WithSlash(QDir(dataDir).absolutePath());
    SeedDataDirectory(shippedDir, data);
    return data;
}

QString ProgramFiles::UserDataDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/tickora");
}
