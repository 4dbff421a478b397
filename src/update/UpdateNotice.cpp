#include "update/UpdateNotice.h"

#include "model/Notices.h"
#include "model/WatchList.h"

#include <QCoreApplication>
#include <QMutexLocker>

#ifdef TICKORA_TSAN
#include <sanitizer/tsan_interface.h>
#endif

void PostUpdateFinished(WatchList* watchList) {
    QMutexLocker lock(&watchList->Mutex());
    QObject* window = watchList->notifyWindow.data();
    if (!window)
        return;
    auto* event = new QEvent(QEvent::Type(WM_UPDATE_FINISHED));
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
