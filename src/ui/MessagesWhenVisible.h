#pragma once
#include "storage/ConfigFile.h" // ConfigFile::ConfigMessage

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

// Messages that belong in front of a window: shown in order as boxes once the
// window is on the screen and painted (at once when it is already), so that
// the user sees what they are about.
class MessagesWhenVisible : public QObject {
public:
    MessagesWhenVisible(QWidget* window, QList<ConfigFile::ConfigMessage> messages);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowWhenVisible();

    QPointer<QWidget> window;
    QList<ConfigFile::ConfigMessage> messages;
};
