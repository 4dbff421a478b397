#pragma once

class QTabBar;
class QWidget;

// The main window's keys beyond its menu and list: Ctrl+Tab and
// Ctrl+Shift+Tab go to the next and the previous tab, F1 opens the help.
namespace WindowKeys {
void Install(QWidget* window, QTabBar* tabs);
} // namespace WindowKeys
