#include "update/UpdateNotice.h"

#include "model/WatchList.h"

#include <QCoreApplication>
#include <QMutexLocker>

#ifdef TICKORA_TSAN
#include <sanitizer/tsan_interface.h>
#endif

namespace {
thread_local int runTag = 0;
}

UpdateFinishedEvent::UpdateFinishedEvent(int tag, RunOutcome outcome)
    : QEvent(QEvent::Type(WM_UPDATE_FINISHED)), tag(tag), statusText(outcome.statusText),
      outcome(std::move(outcome)) {}

void SetRunTag(int tag) {
    runTag = tag;
}

void PostUpdateFinished(WatchList* watchList, RunOutcome outcome) {
    QMutexLocker lock(&watchList->Mutex());
    QObject* window = watchList->notifyWindow.data();
    if (!window)
        return;
    // The text is copied whole: the event crosses to the window's thread.
    outcome.statusText = QString(watchList->statusText.constData(), watchList->statusText.size());
    auto* event = new UpdateFinishedEvent(runTag, std::move(outcome));
#ifdef TICKORA_TSAN
    __tsan_release(event);
#endif
    // postEvent only queues the event and returns; nothing here blocks.
    QCoreApplication::postEvent(window, event);
}

void ReceiveUpdateFinished(const QEvent* event) {
#ifdef TICKORA_TSAN
    __tsan_acquire(const_cast<QEvent*>(event));
#else
    (void)event;
#endif
}
