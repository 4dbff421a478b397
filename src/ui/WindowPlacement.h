#pragma once
#include <QList>
#include <QRect>
#include <QSize>

class QSettings;
class QWidget;

// Where a window comes back: its size and place (Window/Geometry, and
// Window/Maximized) in the user's settings, moved onto a screen that is there.
// Window/Screen keeps the free area of the screen it was closed on.
namespace WindowPlacement {

// A window rectangle moved (and shrunk where needed) onto the first screen
// that holds its title area; onto the first screen when none does. savedOn:
// the free area of the screen it was closed on; a window closed on a larger
// screen than the one that holds it now is shrunk to that one and moved into it.
QRect PlaceOnScreen(const QRect& wanted, const QList<QRect>& screens, const QSize& savedOn = {});
void Restore(QWidget& window, const QSettings& settings);
void Save(const QWidget& window, QSettings& settings);

} // namespace WindowPlacement
