#pragma once
#include <QEvent>

// The list's request to open a row in the browser, posted to the main window
// (QCoreApplication::postEvent), never sent.
constexpr int WM_OPEN_IN_BROWSER = 1026;

// WM_OPEN_IN_BROWSER carries the row index.
class OpenInBrowserEvent : public QEvent {
public:
    explicit OpenInBrowserEvent(int row) : QEvent(QEvent::Type(WM_OPEN_IN_BROWSER)), row(row) {}
    const int row;
};
