#pragma once
#include <QLockFile>
#include <QString>

// One program per list: the window and the terminal ticker hold the lock file
// tickora.lock in the program directory while they work on its Config.xml,
// so that a second one cannot write an older list over the first one's. A
// lock left by a process that is no longer there (a crash, a kill) is taken
// over at once, and so is a file that names no process a moment after it
// was made (its owner ended before it wrote its process id).
class ProgramLock {
public:
    // The lock of the program directory as it is set now.
    ProgramLock();
    ProgramLock(const ProgramLock&) = delete;
    ProgramLock& operator=(const ProgramLock&) = delete;

    // Takes the lock, waiting up to waitMs for another program to let it go.
    bool TryLock(int waitMs = 0);
    // Why it could not be taken, in German: who holds it.
    QString HeldText() const;

    static QString FileName() { return QStringLiteral("tickora.lock"); }

private:
    // The file names no process and is older than its owner needed to write it.
    bool UnwrittenAndOld() const;

    QString directory;
    QLockFile file;
};
