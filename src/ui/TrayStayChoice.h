#pragma once
#include <functional>
#include <utility>

class QSettings;

// Whether closing the window keeps Tickora running in the tray. The user is
// asked the first time the window is closed while a tray icon is there; the
// answer holds from then on and is remembered (Tray/Stay).
class TrayStayChoice {
public:
    // ask: puts the question to the user, true for "stay in the tray".
    explicit TrayStayChoice(std::function<bool()> ask) : ask(std::move(ask)) {}

    // The window is being closed: true when it only goes out of sight and the
    // program goes on. Without a tray icon, or when the user chose "Ende",
    // the close ends the program and nothing is asked.
    bool Stays(bool trayShown, bool ending);

    void Restore(const QSettings& settings);
    void Save(QSettings& settings) const;

private:
    std::function<bool()> ask;
    int answer = -1; // -1 not asked yet, 0 no, 1 yes
};
