#include "storage/ProgramLock.h"

#include "model/ProgramDirectory.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <algorithm>

ProgramLock::ProgramLock() : directory(ProgramDirectory()), file(ProgramDirectory() + FileName()) {
    // Never stale by its age: a program may run for weeks. A lock whose process
    // has gone is stale all the same (QLockFile looks at the process id).
    file.setStaleLockTime(0);
}

namespace {

// A live owner writes its process id into the file right after creating it.
// A file that still names nobody after this time was left by a program that
// ended in between (a kill, a crash, a power cut before the write reached the
// disk); without a process id QLockFile would never call it stale.
constexpr qint64 UnwrittenLockMs = 2000;
constexpr int PollMs = 50;

} // namespace

bool ProgramLock::UnwrittenAndOld() const {
    qint64 pid = 0;
    QString host, application;
    if (file.getLockInfo(&pid, &host, &application))
        return false;
    const QFileInfo info(directory + FileName());
    return info.exists() && info.lastModified().msecsTo(QDateTime::currentDateTime()) > UnwrittenLockMs;
}

bool ProgramLock::TryLock(int waitMs) {
    QElapsedTimer waited;
    waited.start();
    bool removedUnwritten = false;
    for (;;) {
        if (file.tryLock(0))
            return true;
        if (file.error() != QLockFile::LockFailedError)
            return false;
        if (!removedUnwritten && UnwrittenAndOld()) {
            removedUnwritten = true; // once: a file that cannot be removed is reported as held
            file.removeStaleLockFile();
            continue;
        }
        const qint64 left = waitMs - waited.elapsed();
        if (left <= 0)
            return false;
        QThread::msleep(ulong(std::min<qint64>(left, PollMs)));
    }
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
