#pragma once
#include "model/Message.h"

#include <QMutex>
#include <QString>
#include <QStringList>
#include <deque>

// Installs itself as the message handler for its lifetime and records every
// message shown; answers from a queue of scripted replies (default: Ok, No, Cancel).
class MessageRecorder {
public:
    struct Shown {
        QString text;
        MessageIcon icon;
        MessageButtons buttons;
    };

    MessageRecorder();
    ~MessageRecorder();

    void Answer(MessageResult result); // queued for the next message
    QStringList Texts() const;
    std::vector<Shown> All() const;
    int Count() const;
    void Clear();

private:
    MessageResult Record(const QString& text, MessageIcon icon, MessageButtons buttons);

    mutable QMutex mutex;
    std::vector<Shown> shown;
    std::deque<MessageResult> answers;
    MessageHandler previous;
};
