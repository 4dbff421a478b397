#include "GuiMessageHandler.h"

#include <QApplication>
#include <QMessageBox>
#include <QMutex>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QWaitCondition>

namespace {
struct Request {
    QString text;
    MessageIcon icon = MessageIcon::None;
    MessageButtons buttons = MessageButtons::Ok;
    bool answered = false;
    MessageResult result = MessageResult::Ok;
    QPointer<QMessageBox> box;
};

GuiMessageHandler* activeHandler = nullptr;
} // namespace

// Shared by the handler function and the worker threads waiting in it, so that
// a worker still waiting never touches a destroyed object.
struct GuiMessageHandler::State {
    QMutex mutex;
    QWaitCondition answered;
    bool answerAtOnce = false;
    QList<std::shared_ptr<Request>> pending;
    QObject* guiContext = nullptr; // the handler object; queued calls run on its thread
    QThread* guiThread = nullptr;

    MessageResult Handle(const QString& text, MessageIcon icon, MessageButtons buttons);
    void ShowPending(const std::shared_ptr<Request>& request);
};

MessageResult GuiMessageHandler::ShowBox(const QString& text, MessageIcon icon, MessageButtons buttons,
                                         const std::function<void(QMessageBox*)>& opened) {
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent)
        parent = QApplication::activeWindow();
    QMessageBox box(parent);
    box.setWindowTitle(QStringLiteral("Tickora"));
    // Texts come from servers and files too: never read them as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    switch (icon) {
    case MessageIcon::None:
        break;
    case MessageIcon::Stop:
        box.setIcon(QMessageBox::Critical);
        break;
    case MessageIcon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case MessageIcon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case MessageIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    }
    struct Choice {
        const char* text;
        QMessageBox::ButtonRole role;
        MessageResult result;
    };
    QList<Choice> choices;
    switch (buttons) {
    case MessageButtons::Ok:
        choices = {{"OK", QMessageBox::AcceptRole, MessageResult::Ok}};
        break;
    case MessageButtons::YesNo:
        choices = {{"Ja", QMessageBox::YesRole, MessageResult::Yes},
                   {"Nein", QMessageBox::NoRole, MessageResult::No}};
        break;
    case MessageButtons::RetryCancel:
        choices = {{"Wiederholen", QMessageBox::AcceptRole, MessageResult::Retry},
                   {"Abbrechen", QMessageBox::RejectRole, MessageResult::Cancel}};
        break;
    case MessageButtons::RetryClose:
        choices = {{"Wiederholen", QMessageBox::AcceptRole, MessageResult::Retry},
                   {"Trotzdem beenden", QMessageBox::RejectRole, MessageResult::Close}};
        break;
    }
    QList<QPushButton*> pushButtons;
    for (const Choice& c : choices)
        pushButtons.append(box.addButton(QString::fromUtf8(c.text), c.role));
    // Enter takes the first button, except for a question: there it takes
    // "Nein", so that a stray Enter wipes nothing.
    box.setDefaultButton(buttons == MessageButtons::YesNo ? pushButtons.last() : pushButtons.first());
    // Escape and the close button give the cautious answer.
    box.setEscapeButton(pushButtons.last());
    if (opened)
        opened(&box);
    box.exec();
    if (opened)
        opened(nullptr);
    for (int i = 0; i < pushButtons.size(); ++i)
        if (box.clickedButton() == pushButtons[i])
            return choices[i].result;
    return DefaultAnswer(buttons);
}

void GuiMessageHandler::State::ShowPending(const std::shared_ptr<Request>& request) {
    // Runs on the GUI thread, as does AnswerPendingAtOnce: the request cannot be
    // answered between this check and the box's exec(), only while it is open,
    // and then the box is known and is closed.
    {
        QMutexLocker lock(&mutex);
        if (request->answered)
            return;
    }
    const MessageResult result =
        ShowBox(request->text, request->icon, request->buttons, [&](QMessageBox* box) {
            QMutexLocker lock(&mutex);
            request->box = box;
        });
    QMutexLocker lock(&mutex);
    if (!request->answered) {
        request->answered = true;
        request->result = result;
    }
    answered.wakeAll();
}

MessageResult GuiMessageHandler::State::Handle(const QString& text, MessageIcon icon,
                                               MessageButtons buttons) {
    if (QThread::currentThread() == guiThread)
        return ShowBox(text, icon, buttons);

    auto request = std::make_shared<Request>();
    request->text = text;
    request->icon = icon;
    request->buttons = buttons;
    QMutexLocker lock(&mutex);
    // Checked under the lock: the handler object sets it before it goes away,
    // so guiContext is alive whenever it is not set.
    if (answerAtOnce || !guiContext)
        return DefaultAnswer(buttons);
    pending.append(request);
    QMetaObject::invokeMethod(
        guiContext, [this, request] { ShowPending(request); }, Qt::QueuedConnection);
    while (!request->answered)
        answered.wait(&mutex);
    pending.removeOne(request);
    return request->result;
}

GuiMessageHandler::GuiMessageHandler(QObject* parent) : QObject(parent), state(std::make_shared<State>()) {
    state->guiContext = this;
    state->guiThread = thread();
    std::shared_ptr<State> shared = state;
    previous = SetMessageHandler([shared](const QString& text, MessageIcon icon, MessageButtons buttons) {
        return shared->Handle(text, icon, buttons);
    });
    activeHandler = this;
}

GuiMessageHandler::~GuiMessageHandler() {
    AnswerPendingAtOnce();
    {
        QMutexLocker lock(&state->mutex);
        state->guiContext = nullptr;
    }
    SetMessageHandler(previous);
    if (activeHandler == this)
        activeHandler = nullptr;
}

GuiMessageHandler* GuiMessageHandler::Active() {
    return activeHandler;
}

void GuiMessageHandler::AnswerPendingAtOnce() {
    QList<QPointer<QMessageBox>> open;
    {
        QMutexLocker lock(&state->mutex);
        state->answerAtOnce = true;
        for (const auto& request : std::as_const(state->pending)) {
            if (!request->answered) {
                request->answered = true;
                request->result = DefaultAnswer(request->buttons);
            }
            if (request->box)
                open.append(request->box);
        }
        state->answered.wakeAll();
    }
    for (const QPointer<QMessageBox>& box : open)
        if (box)
            box->reject();
}

void GuiMessageHandler::ShowBoxesAgain() {
    QMutexLocker lock(&state->mutex);
    state->answerAtOnce = false;
}
