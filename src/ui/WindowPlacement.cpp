/*
 * Saves a window's rectangle, its maximized state and the free area of its screen, and works out
 * on restore where the window may appear. Restore passes the saved values and the current screens
 * to PlaceOnScreen, which keeps the rectangle, fits it into the screen that holds its title, or
 * centres it on the first screen.
 */
#include "WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>

namespace {
// The title area must be reachable: a strip across the top of the window.
const QRect* ScreenHoldingTitle(const QRect& wanted, const QList<QRect>& screens) {
    const QRect title(wanted.left(), wanted.top(), wanted.width(), std::min(wanted.height(), 30));
    for (const QRect& screen : screens) {
        const QRect seen = screen.intersected(title);
        // At least 100 by 20 pixels must show, or the whole strip if it is smaller: a window 800
        // wide at left 1850 on a screen 1920 wide at 0 shows 70 and fails.
        if (seen.width() >= std::min(100, wanted.width()) && seen.height() >= std::min(20, title.height()))
            return &screen;
    }
    return nullptr;
}

// Within the screen: as large as it allows, moved in as little as needed.
QRect FittedInto(const QRect& wanted, const QRect& screen) {
    QRect fitted(wanted.topLeft(), wanted.size().boundedTo(screen.size()));
    // QRect::right() is left + width - 1, hence the + 1. The size was bounded first, so the upper
    // limit cannot fall below the lower one, as std::clamp requires.
    fitted.moveLeft(std::clamp(fitted.left(), screen.left(), screen.right() + 1 - fitted.width()));
    fitted.moveTop(std::clamp(fitted.top(), screen.top(), screen.bottom() + 1 - fitted.height()));
    return fitted;
}
} // namespace

QRect WindowPlacement::PlaceOnScreen(const QRect& wanted, const QList<QRect>& screens, const QSize& savedOn) {
    if (screens.isEmpty())
        return wanted;
    if (const QRect* screen = ScreenHoldingTitle(wanted, screens)) {
        // Without a saved screen size savedOn is invalid, and the rectangle stays as it was.
        const bool smallerNow =
            savedOn.isValid() && (savedOn.width() > screen->width() || savedOn.height() > screen->height());
        return smallerNow ? FittedInto(wanted, *screen) : wanted;
    }
    const QRect& screen = screens.first();
    QRect placed(QPoint(0, 0), wanted.size().boundedTo(screen.size()));
    placed.moveCenter(screen.center());
    return placed;
}

void WindowPlacement::Restore(QWidget& window, const QSettings& settings) {
    const QRect rect = settings.value(QStringLiteral("Window/Geometry")).toRect();
    if (rect.isValid() && rect.width() > 0 && rect.height() > 0) {
        QList<QRect> screens;
        for (const QScreen* screen : QGuiApplication::screens())
            screens.append(screen->availableGeometry());
        window.setGeometry(
            PlaceOnScreen(rect, screens, settings.value(QStringLiteral("Window/Screen")).toSize()));
    }
    // Set after the geometry, so that the window has the saved rectangle to return to when it
    // leaves the maximized state.
    if (settings.value(QStringLiteral("Window/Maximized"), false).toBool())
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
}

void WindowPlacement::Save(const QWidget& window, QSettings& settings) {
    const bool maximized = window.isMaximized();
    // While maximized, geometry() is the enlarged rectangle; normalGeometry() is the one the
    // window returns to.
    settings.setValue(QStringLiteral("Window/Geometry"),
                      maximized ? window.normalGeometry() : window.geometry());
    settings.setValue(QStringLiteral("Window/Maximized"), maximized);
    if (const QScreen* screen = window.screen())
        settings.setValue(QStringLiteral("Window/Screen"), screen->availableGeometry().size());
}
