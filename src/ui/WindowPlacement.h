#pragma once
#include <QList>
#include <QRect>

class QSettings;
class QWidget;

// Where a window comes back: its size and place (Window/Geometry, and
// Window/Maximized) in the user's settings, moved onto a screen that is there.
namespace WindowPlacement {

// A window rectangle moved (and shrunk where needed) onto the first screen
// that holds its title area; onto the first screen when none does.
QRect PlaceOnScreen(const QRect& wanted, const QList<QRect>& screens);
void Restore(QWidget& window, const QSettings& settings);
void Save(const QWidget& window, QSettings& settings);

} // namespace WindowPlacement
