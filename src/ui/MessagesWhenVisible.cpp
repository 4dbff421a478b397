/*
 * Holds back message boxes until their window is exposed: the constructor tries at once, and if
 * the window is not exposed yet, an event filter waits for the expose and queues a second try.
 */
#include "MessagesWhenVisible.h"

#include "model/Message.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

MessagesWhenVisible::MessagesWhenVisible(QWidget* window, QList<ConfigFile::ConfigMessage> messages)
    : QObject(window), window(window), messages(std::move(messages)) {
    ShowWhenVisible();
}

void MessagesWhenVisible::ShowWhenVisible() {
    if (!window || messages.isEmpty())
        return;
    QWindow* handle = window->windowHandle();
    if (handle && !handle->isExposed()) {
        handle->installEventFilter(this); // eventFilter shows them at the first expose
        return;
    }
    // Emptied before the first box opens, so a call arriving while a box is up finds nothing left
    // and no message shows twice.
    const QList<ConfigFile::ConfigMessage> shown = std::exchange(messages, {});
    for (const ConfigFile::ConfigMessage& m : shown)
        ShowMessage(m.text, m.icon, MessageButtons::Ok);
}

bool MessagesWhenVisible::eventFilter(QObject* watched, QEvent* event) {
    QWindow* handle = window ? window->windowHandle() : nullptr;
    if (watched == handle && event->type() == QEvent::Expose && handle->isExposed() && !messages.isEmpty()) {
        // Later exposes must not queue the call again; ShowWhenVisible reinstalls the filter if
        // the window is hidden by then.
        handle->removeEventFilter(this);
        // After the expose has been handled and the window painted.
        QMetaObject::invokeMethod(this, &MessagesWhenVisible::ShowWhenVisible, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}
