#pragma once
#include "TickerStrip.h"
#include "TrayStayChoice.h"

#include <QObject>
#include <QString>
#include <functional>

class QAction;
class QCloseEvent;
class QMenu;
class QSettings;
class QSystemTrayIcon;
class QWidget;

// What keeps Tickora in sight without its window: the ticker strip
// ("Laufband") and, where the desktop has a tray, an icon there whose tool
// tip tells the depot's value, the day's change and the time of the last
// update, and whose menu has "Fenster zeigen", "Update", "Laufband" and
// "Ende"; a left click on it shows or hides the window. Both follow every
// update at once (Follow). The tray's menu and tool tip are kept here
// whether or not a tray is there, so that they can be looked at.
class DesktopPresence : public QObject {
    Q_OBJECT
public:
    struct Commands {
        std::function<void()> update;
        std::function<void(int entry)> openChart;
    };
    DesktopPresence(QWidget* window, Commands commands);

    TickerStrip& Strip() { return *strip; }
    QMenu& TrayMenu() { return *menu; }
    bool HasTray() const { return tray != nullptr; }
    // The tray's tool tip: "Tickora", the depot, the day's change, "Stand: HH:MM".
    QString TrayToolTip() const { return toolTip; }
    static QString ToolTipOf(const QString& depot, const QString& dayChange, const QString& stamp);

    void ToggleStrip();
    // After an update (or a change of the list): the strip's entries and the tray's text.
    void Follow(const QList<TickerStrip::Entry>& entries, const QString& depot, const QString& dayChange,
                const QString& stamp);

    // Closing the window while the tray icon is there: asks once whether
    // Tickora stays in the tray (TrayStayChoice). True when the window only
    // goes out of sight and the program goes on.
    bool StaysInTray(QCloseEvent* event);
    // "Ende" from the tray: the window's close ends the program.
    bool Ending() const { return ending; }

    void Restore(const QSettings& settings);
    void Save(QSettings& settings) const;

private:
    QWidget* window;
    TickerStrip* strip;
    QMenu* menu;
    QAction* stripAction;
    QSystemTrayIcon* tray = nullptr;
    QString toolTip;
    TrayStayChoice stayChoice;
    bool ending = false;
};
