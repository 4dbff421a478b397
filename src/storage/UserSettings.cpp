#include "storage/UserSettings.h"

#include <QStandardPaths>

namespace UserSettings {
QString FilePath() {
    // Not the application's name: the tests' executables have names of their own.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/tickora/tickora.ini");
}
} // namespace UserSettings
