#pragma once
#include <QString>

// Where the program and its tools read and write their files. In a build tree
// that is the executable's own directory, beside the page scripts and
// Settings.ini the build copies there. An installed program (its shipped files
// in ../share/tickora/, its directory not its own to write) works in the
// user's data directory instead, seeded with copies of the shipped files.
class ProgramFiles {
public:
    // The program directory for an executable in executableDir ("/" at the
    // end) with dataDir as the user's data directory.
    static QString ResolveDirectory(const QString& executableDir, const QString& dataDir);
    // The user's data directory that the desktop program and the terminal
    // ticker share (~/.local/share/tickora).
    static QString UserDataDirectory();
    // Whether a file can be created in the directory (tried, not guessed).
    static bool IsWritableDirectory(const QString& dir);
    // Copies the shipped files that dataDir does not hold yet; the user's
    // edited copies are never overwritten.
    static void SeedDataDirectory(const QString& shippedDir, const QString& dataDir);
};
