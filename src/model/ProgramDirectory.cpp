/*
 * Keeps one directory for the whole process, without a lock, and brings it to a form with a single
 * closing slash.
 */
#include "model/ProgramDirectory.h"

namespace {
QString& Directory() {
    static QString directory;
    return directory;
}
} // namespace

QString ProgramDirectory() {
    return Directory();
}

void SetProgramDirectory(const QString& directory) {
    QString d = directory;
    // "/opt/x//" loses both slashes and gets one back; "/" stays as it is.
    while (d.size() > 1 && d.endsWith(QLatin1Char('/')))
        d.chop(1);
    if (!d.endsWith(QLatin1Char('/')))
        d.append(QLatin1Char('/'));
    Directory() = d;
}

QString DirectoryOfProgram(const QString& programPath) {
    const qsizetype slash = programPath.lastIndexOf(QLatin1Char('/'));
    QString d = slash >= 0 ? programPath.left(slash) : programPath;
    return d + QLatin1Char('/');
}
