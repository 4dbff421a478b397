#include "WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>

QRect WindowPlacement::PlaceOnScreen(const QRect& wanted, const QList<QRect>& screens) {
    if (screens.isEmpty())
        return wanted;
    // The title area must be reachable: a strip across the top of the window.
    const QRect title(wanted.left(), wanted.top(), wanted.width(), std::min(wanted.height(), 30));
    for (const QRect& screen : screens) {
        const QRect seen = screen.intersected(title);
        if (seen.width() >= std::min(100, wanted.width()) && seen.height() >= std::min(20, title.height()))
            return wanted;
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
        window.setGeometry(PlaceOnScreen(rect, screens));
    }
    if (settings.value(QStringLiteral("Window/Maximized"), false).toBool())
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
}

void WindowPlacement::Save(const QWidget& window, QSettings& settings) {
    const bool maximized = window.isMaximized();
    settings.setValue(QStringLiteral("Window/Geometry"),
                      maximized ? window.normalGeometry() : window.geometry());
    settings.setValue(QStringLiteral("Window/Maximized"), maximized);
}
