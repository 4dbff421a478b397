/*
 * Binds shortcuts on the window that step through the tab bar in a ring and open a help window
 * that deletes itself when closed.
 */
#include "WindowKeys.h"

#include "HelpWindow.h"

#include <QShortcut>
#include <QTabBar>

void WindowKeys::Install(QWidget* window, QTabBar* tabs) {
    // Adding the count keeps the left side of % from going negative: with 4 tabs, stepping back
    // from 0 gives (0 - 1 + 4) % 4 = 3.
    const auto step = [tabs](int by) {
        if (tabs->count() > 0)
            tabs->setCurrentIndex((tabs->currentIndex() + by + tabs->count()) % tabs->count());
    };
    QObject::connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), window), &QShortcut::activated, tabs,
                     [step] { step(1); });
    // Qt reports Shift+Tab as Key_Backtab, hence the different key.
    QObject::connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), window),
                     &QShortcut::activated, tabs, [step] { step(-1); });
    QObject::connect(new QShortcut(QKeySequence(Qt::Key_F1), window), &QShortcut::activated, window,
                     [window] {
                         auto* help = new HelpWindow(window);
                         help->setAttribute(Qt::WA_DeleteOnClose);
                         help->show();
                     });
}
