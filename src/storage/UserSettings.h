#pragma once
#include <QString>

// The user's own settings (window size and place, tab, columns and their
// widths): an INI file in the user's configuration directory
// ($XDG_CONFIG_HOME/tickora/tickora.ini, usually ~/.config/tickora/), apart
// from Config.xml, whose bytes stay as they are, and from Settings.ini beside
// the program, which holds the service hosts. Open it with
// QSettings(UserSettings::FilePath(), QSettings::IniFormat).
namespace UserSettings {
// The path is looked up at every call, so a test that points XDG_CONFIG_HOME
// elsewhere gets a file of its own.
QString FilePath();
} // namespace UserSettings
