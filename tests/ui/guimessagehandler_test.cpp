// Message boxes raised on worker threads: shown on the GUI thread, the worker
// held until the box is closed; at close, pending boxes answered at once.
#include "GuiMessageHandler.h"
#include "model/Message.h"

#include "WaitFor.h"
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>

#include <gtest/gtest.h>
#include <thread>

namespace {

// Raises messages from worker threads and from the GUI thread, and plays the user who answers
// them. A polling timer, armed before the message is raised, looks for a visible box among the
// top-level windows and acts on it from inside the box's event loop. Meanwhile the test body waits
// for the worker's done flag and then compares the answer it received. Each test creates its
// GuiMessageHandler before the first message.
QMessageBox* OpenBox() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            return box;
    return nullptr;
}

// The box runs its own event loop: what a user does with it happens in a
// timer that fires inside that loop, once the box is open.
void WhenBoxOpens(const std::function<void(QMessageBox*)>& act) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (QMessageBox* box = OpenBox()) {
            // Stopped before act runs, because act may spin the event loop itself (QTest::qWait)
            // and the timer would then fire again for the same box.
            timer->stop();
            timer->deleteLater();
            act(box);
        }
    });
    timer->start(5);
}

// A worker thread that shows one message and keeps the answer.
struct Worker {
    // Set after result is written; the atomic store makes result readable on the test's thread
    // without a lock once done is seen as true.
    std::atomic<bool> done{false};
    MessageResult result = MessageResult::Ok;
    std::thread thread;
    Worker(const QString& text, MessageButtons buttons) {
        thread = std::thread([this, text, buttons] {
            result = ShowMessage(text, MessageIcon::Warning, buttons);
            done = true;
        });
    }
    // Destroying a joinable std::thread ends the program, so the destructor joins. It blocks until
    // ShowMessage has returned, so something must answer the message first.
    ~Worker() {
        if (thread.joinable())
            thread.join();
    }
};

TEST(GuiMessageHandler, WorkerWaitsForTheBoxOnTheGuiThread) {
    GuiMessageHandler handler;
    struct Case {
        MessageButtons buttons;
        QStringList texts;
        QString click;
        MessageResult result;
    };
    const QList<Case> cases = {
        {MessageButtons::Ok, {"OK"}, "OK", MessageResult::Ok},
        {MessageButtons::YesNo, {"Ja", "Nein"}, "Ja", MessageResult::Yes},
        {MessageButtons::RetryCancel, {"Wiederholen", "Abbrechen"}, "Abbrechen", MessageResult::Cancel},
        {MessageButtons::RetryClose,
         {"Wiederholen", "Trotzdem beenden"},
         "Wiederholen",
         MessageResult::Retry},
    };
    for (const Case& c : cases) {
        bool seen = false;
        // A pointer, because the callback is armed before the worker exists. It fires only when
        // this thread processes events, which is after running has been set.
        Worker* running = nullptr;
        WhenBoxOpens([&](QMessageBox* box) {
            seen = true;
            // Gives a worker that wrongly did not wait the time to finish, so that the check on
            // done means something.
            QTest::qWait(50);
            EXPECT_FALSE(running->done) << "the worker goes on only with the answer";
            EXPECT_EQ(box->text(), "<b>Der Server</b> antwortet nicht");
            // As plain text, the <b> tags in the message appear literally instead of being
            // rendered.
            EXPECT_EQ(box->textFormat(), Qt::PlainText);
            EXPECT_EQ(box->windowTitle(), "Tickora");
            QStringList shown;
            QAbstractButton* toClick = nullptr;
            for (QAbstractButton* b : box->buttons()) {
                shown << b->text();
                if (b->text() == c.click)
                    toClick = b;
            }
            // Button order differs between platform styles, so both lists are sorted before they
            // are compared.
            shown.sort();
            QStringList expected = c.texts;
            expected.sort();
            EXPECT_EQ(shown, expected);
            // If the wanted button is absent, the box is rejected, so that the worker still gets
            // an answer and the test can end.
            if (toClick)
                QTest::mouseClick(toClick, Qt::LeftButton);
            else
                box->reject();
        });
        Worker worker(QStringLiteral("<b>Der Server</b> antwortet nicht"), c.buttons);
        running = &worker;
        ASSERT_TRUE(WaitFor([&] { return worker.done.load(); }));
        EXPECT_TRUE(seen);
        EXPECT_EQ(worker.result, c.result);
    }
}

TEST(GuiMessageHandler, EscapeAndEnterGiveTheCautiousAnswerToAQuestion) {
    GuiMessageHandler handler;
    // Return presses the default button, "Nein"; Escape has to give No as well, although this set
    // has no cancel button.
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        WhenBoxOpens([key](QMessageBox* box) {
            EXPECT_EQ(box->defaultButton()->text(), "Nein");
            QTest::keyClick(box, key);
        });
        Worker worker("Alle Einträge löschen?", MessageButtons::YesNo);
        ASSERT_TRUE(WaitFor([&] { return worker.done.load(); }));
        EXPECT_EQ(worker.result, MessageResult::No) << key;
    }
}

TEST(GuiMessageHandler, AtCloseWaitingWorkersAreAnsweredAtOnce) {
    GuiMessageHandler handler;
    // The window's close comes while the box is open (from inside its loop).
    WhenBoxOpens([&](QMessageBox*) { handler.AnswerPendingAtOnce(); });
    auto first = std::make_unique<Worker>("Erste", MessageButtons::RetryCancel);
    ASSERT_TRUE(WaitFor([&] { return first->done.load(); }));
    EXPECT_EQ(first->result, MessageResult::Cancel);
    // Waited for separately, since the worker may have its answer before the box has left the
    // screen.
    ASSERT_TRUE(WaitFor([] { return OpenBox() == nullptr; }));

    // Later worker messages are answered without a box, until boxes show again.
    auto second = std::make_unique<Worker>("Zweite", MessageButtons::RetryClose);
    // No callback is armed here, so a box that did open would stay unanswered and this wait would
    // fail.
    ASSERT_TRUE(WaitFor([&] { return second->done.load(); }));
    EXPECT_EQ(second->result, MessageResult::Close);
    EXPECT_EQ(OpenBox(), nullptr);

    handler.ShowBoxesAgain();
    bool thirdShown = false;
    WhenBoxOpens([&](QMessageBox* box) {
        thirdShown = true;
        QTest::keyClick(box, Qt::Key_Return);
    });
    auto third = std::make_unique<Worker>("Dritte", MessageButtons::Ok);
    ASSERT_TRUE(WaitFor([&] { return third->done.load(); }));
    EXPECT_TRUE(thirdShown);
}

TEST(GuiMessageHandler, WorkerWaitingWhenTheHandlerGoesIsReleased) {
    // Declared outside the handler's scope so that it outlives it. Inside, after the handler, it
    // would be destroyed first and its join would wait for an answer nobody gives.
    std::unique_ptr<Worker> worker;
    {
        // No events are processed in this scope, so the box cannot open and the handler's
        // destructor has to release the worker, with No for a YesNo question.
        GuiMessageHandler handler;
        worker = std::make_unique<Worker>("Wartet", MessageButtons::YesNo);
        // The request is queued for the GUI thread, which has not taken it yet.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(WaitFor([&] { return worker->done.load(); }));
    EXPECT_EQ(worker->result, MessageResult::No);
    // Runs whatever is still queued from the worker's request; with the handler gone, it must not
    // open a box.
    QApplication::processEvents();
    EXPECT_EQ(OpenBox(), nullptr);
    worker.reset();
}

TEST(GuiMessageHandler, GuiThreadMessageShowsItsBoxDirectly) {
    GuiMessageHandler handler;
    handler.AnswerPendingAtOnce(); // applies to workers only
    WhenBoxOpens([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); });
    // Blocks in the box's own loop, so the timer had to be armed first. Retry proves that the box
    // was shown: an answer given at once would be Close, as for the worker with the same buttons
    // above.
    EXPECT_EQ(ShowMessage("Speichern fehlgeschlagen", MessageIcon::Stop, MessageButtons::RetryClose),
              MessageResult::Retry);
}
} // namespace
