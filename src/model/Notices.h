#pragma once
#include <QEvent>

// The two notices of the main window, posted as events of these types
// (QCoreApplication::postEvent), never sent.
constexpr int WM_UPDATE_FINISHED = 1025; // an update run has finished; no parameters
constexpr int WM_OPEN_IN_BROWSER = 1026; // open a row in the browser; the row index

// WM_OPEN_IN_BROWSER carries the row index.
class OpenInBrowserEvent : public QEvent {
public:
    explicit OpenInBrowserEvent(int row) : QEvent(QEvent::Type(WM_OPEN_IN_BROWSER)), row(row) {}
    const int row;
};
