/*
 * Builds the window's tool bar from a list of commands and adds the update button on request. The
 * commands' actions are connected with the window as context, so they end with it. The constructor
 * sets up the options menu and its keys; AddUpdateAction is called afterwards and places its
 * button behind the separator.
 */
#include "CommandBar.h"

#include "model/StringTable.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QShortcut>
#include <QToolButton>

CommandBar::CommandBar(QWidget* window, const QList<Command>& commands) : QToolBar(window) {
    setObjectName(QStringLiteral("commandBar"));
    setAccessibleName(QStringLiteral("Befehle"));
    setMovable(false);
    setFloatable(false);

    auto* menu = new QMenu(LoadText(IDS_OPTIONS), window);
    menu->setObjectName(QStringLiteral("optionsMenu"));
    for (const Command& c : commands) {
        if (c.text.isEmpty()) {
            menu->addSeparator();
            continue;
        }
        // The action keeps its own copy of run, so the caller's list need not outlive the
        // constructor.
        QAction* action = menu->addAction(c.text, window, c.run);
        action->setObjectName(c.objectName);
    }
    // The standard exit command: a close request, which saves. Ctrl+Q as on every desktop.
    QAction* end = menu->addAction(QStringLiteral("&Ende"), window, &QWidget::close);
    end->setObjectName(QStringLiteral("endAction"));
    end->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    window->addAction(end);

    auto* options = new QToolButton(this);
    options->setObjectName(QStringLiteral("optionsButton"));
    // The ampersand makes the first letter the Alt key of the button; the accessible name goes
    // without it.
    options->setText(QLatin1Char('&') + LoadText(IDS_OPTIONS));
    options->setAccessibleName(LoadText(IDS_OPTIONS));
    options->setToolButtonStyle(Qt::ToolButtonTextOnly);
    options->setPopupMode(QToolButton::InstantPopup);
    options->setMenu(menu);
    // Reachable from the keyboard: Tab, and F10 as the desktop's menu key.
    options->setFocusPolicy(Qt::TabFocus);
    auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), window);
    connect(menuKey, &QShortcut::activated, options, &QToolButton::showMenu);
    addWidget(options);
    addSeparator();
}

QAction* CommandBar::AddUpdateAction(const QIcon& icon, std::function<void()> update) {
    QAction* action = addAction(icon, QStringLiteral("Update"), parentWidget(), std::move(update));
    action->setObjectName(QStringLiteral("updateAction"));
    action->setToolTip(LoadText(IDS_START_UPDATE));
    action->setStatusTip(LoadText(IDS_START_UPDATE));
    action->setShortcut(QKeySequence::Refresh);
    // The tool bar makes the button while adding the action, so it can be fetched here. Such
    // buttons take no keyboard focus by default, hence the focus policy.
    if (auto* button = qobject_cast<QToolButton*>(widgetForAction(action))) {
        button->setObjectName(QStringLiteral("updateButton"));
        button->setFocusPolicy(Qt::TabFocus);
        button->setAccessibleName(QStringLiteral("Update"));
        button->setAccessibleDescription(LoadText(IDS_START_UPDATE));
    }
    return action;
}
