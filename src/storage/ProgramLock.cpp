#include "storage/ProgramLock.h"

#include "model/ProgramDirectory.h"

#include <QDir>

ProgramLock::ProgramLock() : directory(ProgramDirectory()), file(ProgramDirectory() + FileName()) {
    // Never stale by its age: a program may run for weeks. A lock whose process
    // has gone is stale all the same (QLockFile looks at the process id).
    file.setStaleLockTime(0);
}

bool ProgramLock::TryLock(int waitMs) {
    return file.tryLock(waitMs);
}

QString ProgramLock::HeldText() const {
    const QString where = QDir::toNativeSeparators(QDir::cleanPath(directory));
    if (file.error() != QLockFile::LockFailedError)
        return QStringLiteral("Die Sperrdatei %1 im Programmverzeichnis %2 kann nicht angelegt werden.")
            .arg(FileName(), where);
    qint64 pid = 0;
    QString host, application;
    if (file.getLockInfo(&pid, &host, &application))
        return QStringLiteral("Tickora läuft schon mit dieser Liste (%1): %2, Prozess %3.")
            .arg(where, application)
            .arg(pid);
    return QStringLiteral("Tickora läuft schon mit dieser Liste (%1).").arg(where);
}
