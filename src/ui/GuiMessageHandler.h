#pragma once
#include "model/Message.h"

#include <QObject>
#include <functional>
#include <memory>

class QMessageBox;

// The desktop program's message handler: every ShowMessage becomes a modal
// QMessageBox on the GUI thread. A call from a worker thread hands the box to
// the GUI thread and holds the worker until the box is closed, so the worker
// goes on only with the user's answer, as it would with a box of its own.
//
// At close the window calls AnswerPendingAtOnce(): boxes that workers are
// waiting for are closed with the cautious answer (OK, No, Cancel, Close),
// and later worker messages get that answer without a box, so that waiting
// for the workers can never wait for a box nobody will see. Boxes raised on
// the GUI thread itself still show.
class GuiMessageHandler : public QObject {
    Q_OBJECT
public:
    // Installs itself; the former handler comes back when it is destroyed.
    explicit GuiMessageHandler(QObject* parent = nullptr);
    ~GuiMessageHandler() override;

    // The handler installed now, or nullptr.
    static GuiMessageHandler* Active();

    void AnswerPendingAtOnce();
    // Worker messages show boxes again (a close that did not happen).
    void ShowBoxesAgain();

    // Shows one box here and now (GUI thread); opened hears of the box while
    // it is open (and of nullptr when it has closed).
    static MessageResult ShowBox(const QString& text, MessageIcon icon, MessageButtons buttons,
                                 const std::function<void(QMessageBox*)>& opened = {});

    struct State;

private:
    std::shared_ptr<State> state;
    MessageHandler previous;
};
