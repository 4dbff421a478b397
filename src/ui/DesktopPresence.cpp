/*
 * Ties the window to a ticker strip and, where the desktop offers one, a tray icon. Follow hands
 * each update to the strip and rebuilds the tool tip; StaysInTray is asked about a close event and
 * turns the close into hiding when the stay choice says so. The "Ende" action steers that answer
 * through the shared ending flag. Menu and tool tip exist without a tray too, so only the icon
 * itself needs a null check.
 */
#include "DesktopPresence.h"

#include "Pictures.h"

#include <QCloseEvent>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QWidget>

DesktopPresence::DesktopPresence(QWidget* window, Commands commands)
    : QObject(window), window(window), stayChoice([window] {
          // Closing the box without an answer counts as no, since only Yes gives true.
          return QMessageBox::question(
                     window, QStringLiteral("Tickora"),
                     QStringLiteral("Soll Tickora im Infobereich weiterlaufen, wenn das Fenster "
                                    "geschlossen wird?\nDie Antwort gilt auch künftig.")) == QMessageBox::Yes;
      }) {
    // The strip has no parent, which makes it a window of its own, not part of the main window.
    // Nobody would delete it then, so its end is tied to the window's destroyed signal.
    strip = new TickerStrip(nullptr);
    connect(window, &QObject::destroyed, strip, &QObject::deleteLater);
    connect(strip, &TickerStrip::ChartRequested, this, [open = commands.openChart](int entry) {
        if (open)
            open(entry);
    });
    menu = new QMenu(window);
    menu->setObjectName(QStringLiteral("trayMenu"));
    QAction* show = menu->addAction(QStringLiteral("Fenster &zeigen"), window, [window] {
        window->showNormal();
        window->raise();
        window->activateWindow();
    });
    show->setObjectName(QStringLiteral("trayShowAction"));
    QAction* update = menu->addAction(QStringLiteral("&Update"), this, [run = commands.update] {
        if (run)
            run();
    });
    update->setObjectName(QStringLiteral("trayUpdateAction"));
    stripAction = menu->addAction(QStringLiteral("&Laufband"), this, &DesktopPresence::ToggleStrip);
    stripAction->setObjectName(QStringLiteral("trayStripAction"));
    stripAction->setCheckable(true);
    QAction* end = menu->addAction(QStringLiteral("&Ende"), window, [this, window] {
        // Set before close(), because the close event asks StaysInTray, which passes the flag on
        // to the stay choice.
        ending = true;
        window->close();
    });
    end->setObjectName(QStringLiteral("trayEndAction"));
    toolTip = ToolTipOf({}, {}, {});
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        tray = new QSystemTrayIcon(Pictures::ProgramIcon(), this);
        tray->setContextMenu(menu);
        tray->setToolTip(toolTip);
        connect(tray, &QSystemTrayIcon::activated, this, [window](QSystemTrayIcon::ActivationReason why) {
            if (why != QSystemTrayIcon::Trigger)
                return;
            if (window->isVisible() && !window->isMinimized()) {
                window->hide();
            } else {
                window->showNormal();
                window->activateWindow();
            }
        });
        tray->show();
    }
}

// The first and the last line are there whatever is known: three empty texts give "Tickora" and
// "Noch kein Update", while an empty depot or day change just drops its line.
QString DesktopPresence::ToolTipOf(const QString& depot, const QString& dayChange, const QString& stamp) {
    QStringList lines{QStringLiteral("Tickora")};
    if (!depot.isEmpty())
        lines << depot;
    if (!dayChange.isEmpty())
        lines << QStringLiteral("Heute: ") + dayChange;
    lines << (stamp.isEmpty() ? QStringLiteral("Noch kein Update") : stamp);
    return lines.join(QLatin1Char('\n'));
}

void DesktopPresence::ToggleStrip() {
    strip->setVisible(!strip->isVisible());
    // Qt has already flipped the checkable action when it was clicked, but not when ToggleStrip is
    // called from code. Taking the mark from the strip's real visibility fits both.
    stripAction->setChecked(strip->isVisible());
}

void DesktopPresence::Follow(const QList<TickerStrip::Entry>& entries, const QString& depot,
                             const QString& dayChange, const QString& stamp) {
    strip->SetEntries(entries);
    toolTip = ToolTipOf(depot, dayChange, stamp);
    if (tray)
        tray->setToolTip(toolTip);
}

bool DesktopPresence::StaysInTray(QCloseEvent* event) {
    if (!stayChoice.Stays(tray != nullptr, ending))
        return false;
    // An ignored close event leaves the window open, so it has to be hidden separately.
    event->ignore();
    window->hide();
    return true;
}

void DesktopPresence::Restore(const QSettings& settings) {
    strip->Restore(settings);
    stayChoice.Restore(settings);
    // This toggles rather than shows, so it counts on the strip still being hidden, as a new
    // widget is.
    if (settings.value(QStringLiteral("Laufband/Shown"), false).toBool())
        ToggleStrip();
}

void DesktopPresence::Save(QSettings& settings) const {
    strip->Save(settings);
    stayChoice.Save(settings);
}
