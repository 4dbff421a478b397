#pragma once
#include <QString>

// The directory that scripts, settings and Config.xml are read from, always
// ending in "/". Set once at start (the executable's directory, or the user's
// data directory when that one cannot be written); tests and tools point it
// elsewhere. Set it before any worker thread starts.
QString ProgramDirectory();
void SetProgramDirectory(const QString& directory);

// The directory part of a program path with a trailing "/": "/Prog" gives "/",
// "/opt/ticker/tickora" gives "/opt/ticker/".
QString DirectoryOfProgram(const QString& programPath);
