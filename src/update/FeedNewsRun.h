#pragma once
// The news run over several sources: the news source of Config.xml and the
// feeds of Nachrichten.opml, merged into one list (NewsMerge). NewsUpdateRun
// hands over to it when the feed list is not empty; without feeds the news
// run stays the news source's run alone.
//
// The news source is fetched and read as by itself (its messages included).
// The feeds are fetched at most FeedsAtOnce at a time, each with the run's
// time-outs and a fetcher of its own on a thread of its own, and read with
// the feed reader. A feed that cannot be fetched or read keeps its previous
// items and is named in one message after the run; the others go on. The
// status line says "Update beendet." when any source was read.
//
// Locking as in UpdateRuns.h: the lock only while copying the source and the
// previous items, and while storing the merged list.
#include "model/NewsFeed.h"
#include "update/RunOutcome.h"

#include <QString>
#include <atomic>

class RunProgress;
class WatchList;

namespace FeedNewsRun {

constexpr int FeedsAtOnce = 4;

// Returns how it ended (Finished when any source was read); the notice it
// posts carries the same outcome.
RunOutcome Run(WatchList* watchList, const NewsFeedList& feeds, const std::atomic<bool>* cancel = nullptr,
               RunProgress* progress = nullptr);

// The message naming the feeds that failed, each with its reason.
QString FailedFeedsMessage(const QStringList& failures);

} // namespace FeedNewsRun
