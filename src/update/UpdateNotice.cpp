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

UpdateFinishedEvent::UpdateFinishedEvent(int tag, QString statusText)
    : QEvent(QEvent::Type(WM_UPDATE_FINISHED)), tag(tag), statusText(std::move(statusText)) {}

void SetRunTag(int tag) {
    runTag = tag;
}

void PostUpdateFinished(WatchList* watchList) {
    QMutexLocker lock(&watchList->Mutex());
    QObject* window = watchList->notifyWindow.data();
    if (!window)
        return;
    // The text is copied whole: the event crosses to the window's thread.
    auto* event = new UpdateFinishedEvent(
        runTag, QString(watchList->statusText.constData(), watchList->statusText.size()));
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
