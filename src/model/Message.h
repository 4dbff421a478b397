#pragma once
// Message boxes are raised inside the operation that failed, from whatever
// thread it runs on. The core only knows this facade; the desktop program
// shows a real box on the GUI thread, the tools print to standard error and
// the tests record what was shown.

#include <QString>
#include <functional>

enum class MessageIcon { None, Stop, Question, Warning, Information };
// RetryClose: "Wiederholen" and "Trotzdem beenden" (a save that failed at
// close); answered with Retry or Close. Any other answer counts as Close.
enum class MessageButtons { Ok, YesNo, RetryCancel, RetryClose };
enum class MessageResult { Ok, Yes, No, Retry, Cancel, Close };

using MessageHandler = std::function<MessageResult(const QString& text, MessageIcon, MessageButtons)>;

// Shows the message through the installed handler and returns the button
// pressed. Safe to call from any thread.
MessageResult ShowMessage(const QString& text, MessageIcon icon = MessageIcon::None,
                          MessageButtons buttons = MessageButtons::Ok);

// Installs a handler; an empty one restores the default. Returns the old one.
MessageHandler SetMessageHandler(MessageHandler handler);

// The default for headless programs: "message: <text>" on standard error, one
// line (line breaks written as \n); answers Ok, No for Yes/No, Cancel for Retry/Cancel.
MessageResult PrintMessageToStderr(const QString& text, MessageIcon icon, MessageButtons buttons);

// What a program answers when nobody can be asked: Ok, No, Cancel, Close
// (never a Retry, which could repeat for ever).
MessageResult DefaultAnswer(MessageButtons buttons);

// The line that PrintMessageToStderr writes, without the final line break:
// "message: " and the text escaped as TerminalText::Escaped does (a message
// may quote a page, and a line break must not end the line).
QString MessageLine(const QString& text);

// While one lives, every message shown on its thread goes to the sink instead
// of the handler, and is answered as nobody could be asked (DefaultAnswer):
// an update that the program started by itself must not stop for a box.
class ThreadMessageCapture {
public:
    using Sink = std::function<void(const QString& text)>;
    explicit ThreadMessageCapture(Sink sink);
    ~ThreadMessageCapture();
    ThreadMessageCapture(const ThreadMessageCapture&) = delete;
    ThreadMessageCapture& operator=(const ThreadMessageCapture&) = delete;

private:
    Sink sink;
    ThreadMessageCapture* previous;
    friend MessageResult ShowMessage(const QString&, MessageIcon, MessageButtons);
};
