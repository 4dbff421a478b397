#pragma once
#include <QList>
#include <QString>
#include <utility>

// Sets keys of one section of an INI file in place: every other line, the
// comments and the line ends stay as they are (QSettings would write the whole
// file anew and drop the comments that explain it). A key that is there gets
// its new value on its line; one that is not is added at the end of its
// section; a section that is not there is added at the end of the file.
// Written through a temporary file, so a failed write leaves the old file.
// False with the German reason in error.
bool SetIniValues(const QString& path, const QString& section,
                  const QList<std::pair<QString, QString>>& values, QString& error);
