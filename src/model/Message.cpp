/*
 * Takes a message to the innermost capture of the calling thread, else to the installed handler,
 * else to standard error. Captures are chained per thread through their previous pointers, so they
 * must end on the thread that made them, in reverse order. The handler is shared by all threads
 * and guarded by a mutex.
 */
#include "model/Message.h"

#include "text/TerminalText.h"

#include <QMutex>
#include <cstdio>

namespace {
QMutex handlerMutex;
thread_local ThreadMessageCapture* threadCapture = nullptr;
MessageHandler& Handler() {
    static MessageHandler handler;
    return handler;
}
} // namespace

MessageResult DefaultAnswer(MessageButtons buttons) {
    switch (buttons) {
    case MessageButtons::YesNo:
        return MessageResult::No;
    case MessageButtons::RetryCancel:
        return MessageResult::Cancel;
    case MessageButtons::RetryClose:
        return MessageResult::Close;
    // Ok shares the return behind the switch.
    case MessageButtons::Ok:
        break;
    }
    return MessageResult::Ok;
}

QString MessageLine(const QString& text) {
    return QStringLiteral("message: ") + TerminalText::Escaped(text);
}

MessageResult PrintMessageToStderr(const QString& text, MessageIcon, MessageButtons buttons) {
    // The line break is part of the one write, so that lines from several threads do not mix.
    const QByteArray line = MessageLine(text).toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
    return DefaultAnswer(buttons);
}

ThreadMessageCapture::ThreadMessageCapture(Sink sink) : sink(std::move(sink)), previous(threadCapture) {
    threadCapture = this;
}

ThreadMessageCapture::~ThreadMessageCapture() {
    threadCapture = previous;
}

MessageResult ShowMessage(const QString& text, MessageIcon icon, MessageButtons buttons) {
    if (ThreadMessageCapture* capture = threadCapture) {
        // With an empty sink the message is dropped, but still answered.
        if (capture->sink)
            capture->sink(text);
        return DefaultAnswer(buttons);
    }
    // A copy of its own, so that SetMessageHandler can replace the installed one while this call
    // runs.
    MessageHandler handler;
    {
        QMutexLocker lock(&handlerMutex);
        handler = Handler();
    }
    // The handler runs without the mutex held: it may block for a long time.
    return handler ? handler(text, icon, buttons) : PrintMessageToStderr(text, icon, buttons);
}

MessageHandler SetMessageHandler(MessageHandler handler) {
    QMutexLocker lock(&handlerMutex);
    MessageHandler old = std::move(Handler());
    Handler() = std::move(handler);
    return old;
}
