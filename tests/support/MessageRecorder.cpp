/*
 * Takes the place of the current message handler and puts the previous one back at the end, so
 * nested recorders must end in reverse order. Record, Answer and the readers lock one mutex, which
 * guards both the messages and the scripted answers.
 */
#include "MessageRecorder.h"

MessageRecorder::MessageRecorder() {
    previous = SetMessageHandler([this](const QString& text, MessageIcon icon, MessageButtons buttons) {
        return Record(text, icon, buttons);
    });
}

MessageRecorder::~MessageRecorder() {
    SetMessageHandler(previous);
}

MessageResult MessageRecorder::Record(const QString& text, MessageIcon icon, MessageButtons buttons) {
    QMutexLocker lock(&mutex);
    shown.push_back({text, icon, buttons});
    // Answers are used up in the order they were queued, one per message; after that the buttons
    // decide.
    if (!answers.empty()) {
        const MessageResult r = answers.front();
        answers.pop_front();
        return r;
    }
    return DefaultAnswer(buttons);
}

void MessageRecorder::Answer(MessageResult result) {
    QMutexLocker lock(&mutex);
    answers.push_back(result);
}

QStringList MessageRecorder::Texts() const {
    QMutexLocker lock(&mutex);
    QStringList out;
    for (const Shown& s : shown)
        out << s.text;
    return out;
}

std::vector<MessageRecorder::Shown> MessageRecorder::All() const {
    QMutexLocker lock(&mutex);
    return shown;
}

int MessageRecorder::Count() const {
    QMutexLocker lock(&mutex);
    return int(shown.size());
}

void MessageRecorder::Clear() {
    QMutexLocker lock(&mutex);
    shown.clear();
}
