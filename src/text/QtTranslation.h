#pragma once

// Qt's own texts in German, whatever the locale: the buttons and dialogs of
// the desktop program, and the command-line tools' parser errors ("Unbekannte
// Option 'x'."), which Qt words itself.
namespace QtTranslation {

// Installs qtbase_de.qm from Qt's translations directory on the running
// QCoreApplication (there must be one). False when the file is missing: the
// texts then stay English, nothing else changes.
bool InstallGerman();

} // namespace QtTranslation
