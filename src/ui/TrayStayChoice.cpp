/*
 * Puts its question only while no answer of 0 or 1 is known, then keeps the answer for later
 * closes and through the settings; other stored values count as unasked.
 */
#include "TrayStayChoice.h"

#include <QSettings>

bool TrayStayChoice::Stays(bool trayShown, bool ending) {
    if (!trayShown || ending)
        return false;
    if (answer < 0)
        answer = ask && ask() ? 1 : 0;
    return answer == 1;
}

void TrayStayChoice::Restore(const QSettings& settings) {
    const int stored = settings.value(QStringLiteral("Tray/Stay"), -1).toInt();
    answer = stored == 0 || stored == 1 ? stored : -1;
}

void TrayStayChoice::Save(QSettings& settings) const {
    settings.setValue(QStringLiteral("Tray/Stay"), answer);
}
