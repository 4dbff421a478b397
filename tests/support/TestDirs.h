#pragma once
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A temporary directory that is the program directory while it lives; the
// former program directory comes back afterwards. XDG_CONFIG_HOME points at
// UserConfigDir() meanwhile, so the user's settings file is the test's own.
class TempProgramDir {
public:
    // withData: copy the shipped data files (scripts, Settings.ini, sample list) into it.
    explicit TempProgramDir(bool withData = false);
    ~TempProgramDir();

    QString Path() const; // with a trailing "/"
    QString File(const QString& name) const { return Path() + name; }
    void Write(const QString& name, const QByteArray& bytes) const;
    QByteArray Read(const QString& name) const;
    QString UserConfigDir() const; // Path() + "user-config"

private:
    QTemporaryDir dir;
    QString previous;
    QByteArray previousConfigHome;
};

// Bytes of a fixture below tests/data.
QByteArray ReadFixture(const QString& name);
QString FixturePath(const QString& name);
// Directory of the built executables (with the data files beside them), with "/".
QString BinDir();
