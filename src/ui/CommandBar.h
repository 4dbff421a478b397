#pragma once
#include <QList>
#include <QString>
#include <QToolBar>
#include <functional>

class QAction;
class QIcon;

// The window's command bar: the "Optionen" menu button, a separator, and the
// update button. The menu's commands come from the window; "Ende" (Ctrl+Q, a
// close request) ends the menu, and belongs to the window as well, so that
// its key works while the menu is closed; F10 opens the menu.
class CommandBar : public QToolBar {
public:
    struct Command {
        QString text;       // with its mnemonic ("&Info"); "" for a separator
        QString objectName; // of its action
        std::function<void()> run;
    };
    CommandBar(QWidget* window, const QList<Command>& commands);

    // The update button (F5 as well) with its picture; returns its action.
    QAction* AddUpdateAction(const QIcon& icon, std::function<void()> update);
};
