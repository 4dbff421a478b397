#pragma once
// The two update runs. Each runs on the calling thread from start to end (the
// window starts them on worker threads through UpdateRunner) and tells the
// window by posting the finish notice (WM_UPDATE_FINISHED) to
// watchList->notifyWindow, if set, as its last step.
//
// Locking: a run holds watchList->Mutex() only while it copies what it needs
// (positions and symbols of one batch, the news source) or stores what it got
// (the records of one page, the headlines, statusText). Fetching, interpreting
// the page and every message box happen without the lock, so the window and
// its editors stay responsive and never wait for the network. Because a run
// keeps no pointer to an entry across an unlock, an entry that the editor
// deletes meanwhile is never touched; records go to entries by key at the
// moment they are stored.
//
// cancel: when it becomes true the run makes no further request (a running
// transfer is aborted), shows no message, writes nothing more and posts no
// notice. Only the window's close sets it.

#include "update/QuoteService.h" // the services, QuoteBatchPositions
#include "update/RunOutcome.h"

#include <QString>
#include <atomic>

class PageScript;
class RunProgress;
class WatchList;

// progress, when given, learns the requests planned and done and the
// securities whose figures did not come (RunProgress). Each returns how it
// ended; the notice it posts carries the same outcome. A cancelled run
// returns the status Cancelled and posts nothing.
RunOutcome QuoteUpdate(WatchList* watchList, const std::atomic<bool>* cancel = nullptr,
                       RunProgress* progress = nullptr);
RunOutcome NewsUpdate(WatchList* watchList, const std::atomic<bool>* cancel = nullptr,
                      RunProgress* progress = nullptr);

// The same two as thread procedures: the exit code of the thread is 0, as it
// always was; the outcome goes with the posted notice.
int QuoteUpdateRun(WatchList* watchList, const std::atomic<bool>* cancel = nullptr,
                   RunProgress* progress = nullptr);
int NewsUpdateRun(WatchList* watchList, const std::atomic<bool>* cancel = nullptr,
                  RunProgress* progress = nullptr);

// The news run's step after its page arrived (fetch result 0): the page goes
// through the source's script and the headlines are replaced by its records,
// slot 0 the title, slot 1 the link, in page order (an empty list when the
// script cannot be loaded or finds nothing). With no script named and a page
// that is an RSS, RDF or Atom feed, the feed reader gives the headlines
// instead; a feed it cannot read keeps the old ones and is reported. Takes the lock itself; the caller
// must not hold it. Returns the text for the status line. Nothing is stored
// when cancel is set by the time the records are taken.
QString StoreNewsPage(WatchList& watchList, PageScript& script, const QString& page, const QString& newsUrl,
                      const QString& newsTsd, const std::atomic<bool>* cancel = nullptr);
