#pragma once
#include <QString>
#include <functional>

class MainDialog;

// The application object: finds the program's directory, makes sure the
// network layer can be used, and runs the main window modally for the whole
// life of the program.
class TickoraApp {
public:
    TickoraApp();
    ~TickoraApp();

    // Sets the program directory from the executable's path. When that
    // directory cannot be written (an installed program), or holds none of the
    // shipped files, the user's data directory takes its place, seeded with
    // copies of the shipped scripts, Settings.ini and sample lists.
    // directory, when given (tickora --dir VERZ), is the program directory instead.
    bool InitApplication(const QString& executablePath, const QString& directory = {});
    // Runs the main window; returns the program's exit code, always 0.
    int InitInstance();

    // The network layer's start (curl_global_init); replaceable for a test.
    std::function<bool()> initNetwork;

    // Qt's own texts (buttons, file dialog, context menus of text fields) in
    // German, whatever the locale: every text the user sees is German. Uses
    // qtbase_de.qm from Qt's translations directory; false when it is missing.
    static bool InstallGermanTranslations();

    // The window while it runs, else nullptr.
    MainDialog* Window() const { return window; }

private:
    bool networkReady = false;
    MainDialog* window = nullptr;
};
