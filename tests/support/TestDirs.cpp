/*
 * Gives a test a directory of its own by changing two process-wide settings, the program directory
 * and XDG_CONFIG_HOME, in the constructor and putting the saved values back in the destructor.
 * Nested objects must therefore end in reverse order of their creation. Fixtures and executables
 * are found through paths fixed at compile time and do not depend on these settings.
 */
#include "TestDirs.h"

#include "model/ProgramDirectory.h"

#include <QDir>
#include <QFile>

TempProgramDir::TempProgramDir(bool withData)
    : previous(ProgramDirectory()), previousConfigHome(qgetenv("XDG_CONFIG_HOME")) {
    SetProgramDirectory(dir.path());
    // The user's own settings (window state, columns) go below this directory
    // too, so that no test reads what another one left.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(UserConfigDir()));
    if (withData) {
        const QDir source(QStringLiteral(TICKORA_SOURCE_DIR "/data"));
        for (const QString& name : source.entryList(QDir::Files))
            QFile::copy(source.filePath(name), Path() + name);
    }
}

TempProgramDir::~TempProgramDir() {
    SetProgramDirectory(previous);
    // A null array means the variable was not set before; one set to an empty text gives an empty
    // array that is not null, and it is put back as such.
    if (previousConfigHome.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", previousConfigHome);
}

QString TempProgramDir::UserConfigDir() const {
    return Path() + QStringLiteral("user-config");
}

QString TempProgramDir::Path() const {
    return dir.path() + QLatin1Char('/');
}

void TempProgramDir::Write(const QString& name, const QByteArray& bytes) const {
    QFile f(File(name));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

QByteArray TempProgramDir::Read(const QString& name) const {
    QFile f(File(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString FixturePath(const QString& name) {
    return QStringLiteral(TICKORA_TEST_DATA "/") + name;
}

QByteArray ReadFixture(const QString& name) {
    QFile f(FixturePath(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString BinDir() {
    return QStringLiteral(TICKORA_BIN_DIR "/");
}
