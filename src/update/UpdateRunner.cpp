/*
 * Each start puts one update on its own thread, which is joined at a later start or in
 * CancelAndWait. The runs share one cancel flag and one progress. A counter answers IsRunning,
 * while a flag per thread shows which can be joined without waiting for a run.
 */
#include "update/UpdateRunner.h"

#include "update/UpdateNotice.h"
#include "update/UpdateRuns.h"

#include <optional>

UpdateRunner::UpdateRunner(WatchList* watchList) : watchList(watchList) {}

UpdateRunner::~UpdateRunner() {
    CancelAndWait();
}

void UpdateRunner::StartQuoteUpdate(const UpdateRunOptions& options) {
    Start(&QuoteUpdateRun, options);
}

void UpdateRunner::StartNewsUpdate(const UpdateRunOptions& options) {
    Start(&NewsUpdateRun, options);
}

bool UpdateRunner::IsRunning() const {
    return running.load() > 0;
}

void UpdateRunner::Start(Run run, const UpdateRunOptions& options) {
    JoinFinished();
    progress.Reset();
    // Owned by both the thread and its entry, because entries move when the vector grows or
    // erases.
    auto done = std::make_shared<std::atomic<bool>>(false);
    // Counted before the thread exists, so IsRunning holds once Start returns.
    running.fetch_add(1);
    Worker worker;
    worker.done = done;
    worker.thread = std::thread([this, run, done, options] {
        SetRunTag(options.tag);
        std::optional<ThreadMessageCapture> capture;
        if (options.quiet)
            capture.emplace(options.quiet);
        run(watchList, &cancel, options.progress ? &progress : nullptr);
        running.fetch_sub(1);
        done->store(true);
    });
    workers.push_back(std::move(worker));
}

// Threads of runs that have ended are joined at the next start, so that a
// long session does not collect them.
void UpdateRunner::JoinFinished() {
    for (auto it = workers.begin(); it != workers.end();) {
        if (it->done->load()) {
            it->thread.join();
            it = workers.erase(it);
        } else {
            ++it;
        }
    }
}

void UpdateRunner::CancelAndWait() {
    cancel.store(true);
    for (Worker& w : workers)
        w.thread.join();
    workers.clear();
    // Lowered only after the joins, or a run still going could miss the cancel.
    cancel.store(false);
}
