#pragma once
#include "update/RunOutcome.h"

#include <QEvent>
#include <QString>

class WatchList;

// The notice that an update run has finished, posted
// (QCoreApplication::postEvent), never sent.
constexpr int WM_UPDATE_FINISHED = 1025;

// The finish notice as posted: WM_UPDATE_FINISHED, with what the run that
// posted it was started as (its tag, 0 unless the starter gave one) and the
// status text it left, so that a receiver can tell overlapping runs apart,
// and how it ended (its outcome, statusText the same text).
class UpdateFinishedEvent : public QEvent {
public:
    UpdateFinishedEvent(int tag, RunOutcome outcome);
    const int tag;
    const QString statusText;
    const RunOutcome outcome;
};

// The tag that PostUpdateFinished gives the notices posted from this thread.
void SetRunTag(int tag);

// Posts WM_UPDATE_FINISHED (an UpdateFinishedEvent) to watchList->notifyWindow when one is set, with
// the run's outcome and the WatchList's statusText as its status text. Takes
// the lock itself (the caller must not hold it): the window clears
// notifyWindow under the lock before it goes away, so the notice is never
// posted to a window that is being destroyed.
void PostUpdateFinished(WatchList* watchList, RunOutcome outcome = {});

// A receiver of the notice calls this at the top of its event(), before it
// looks at the event (its type included); for other events it does nothing. The
// event travels through Qt's queue, which ThreadSanitizer cannot see into
// (Debian's Qt is not built with it); in a TSan build this tells it that
// everything the run did before posting happened before the handling.
// Elsewhere it does nothing.
void ReceiveUpdateFinished(const QEvent* event);
