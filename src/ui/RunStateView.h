#pragma once
#include <QIcon>
#include <QString>
#include <functional>

class QAction;
class QBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolBar;
class QWidget;

// What the window shows of the update run of the tab in front, beside the
// status line: its progress ("Update läuft.... 3 von 7", busy while the run
// does not know its requests yet), the time of the tab's last update, and the
// arrows of the update button turning while the run goes, and beside the
// progress the button "Abbrechen", which calls cancel.
class RunStateView {
public:
    RunStateView(QWidget* window, std::function<void()> cancel);

    // The progress and the time, at the end of the status row.
    void AddTo(QBoxLayout* row);
    // The button whose arrows turn (once the command bar is built).
    void SetUpdateButton(QToolBar* bar, QAction* action, const QIcon& icon);
    // Called for every step of a run (about ten a second) and whenever the tab changes.
    void Show(bool running, int done, int planned, const QString& stamp);

private:
    void TurnButton(bool running);

    QWidget* window;
    QProgressBar* progress;
    QPushButton* cancelButton;
    QLabel* stamp;
    QToolBar* bar = nullptr;
    QAction* action = nullptr;
    QIcon icon;
    int step = 0;
    bool turning = false;
};
