#pragma once
#include "model/Message.h"
#include "update/RunProgress.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

class WatchList;

// How a run is started: tag goes with its finish notice (UpdateFinishedEvent);
// with a quiet sink its messages go there instead of into boxes (a run
// that the program started by itself). The sink is called on the worker.
// progress: the run reports to Progress() (off for a terminal that shows none:
// counting the requests ahead costs a pass over a long list).
struct UpdateRunOptions {
    int tag = 0;
    ThreadMessageCapture::Sink quiet;
    bool progress = true;
};

// Owns the worker threads of the update runs on one WatchList. Each Start
// runs one update on a new thread at once; runs may overlap (a quote run and
// a news run, or a second Update while one is going): they share the
// WatchList's lock, so no two of them ever write the same entry at once, and
// a quote run that overlaps another only stores the figures it fetched itself.
//
// Used from one thread (the window's). The owner of the WatchList keeps the
// runner until it has called CancelAndWait (the destructor does), so the
// WatchList never dies under a running thread.
class UpdateRunner {
public:
    explicit UpdateRunner(WatchList* watchList);
    ~UpdateRunner(); // CancelAndWait()
    UpdateRunner(const UpdateRunner&) = delete;
    UpdateRunner& operator=(const UpdateRunner&) = delete;

    void StartQuoteUpdate(const UpdateRunOptions& options = {}); // QuoteUpdateRun on a new worker thread
    void StartNewsUpdate(const UpdateRunOptions& options = {});  // NewsUpdateRun on a new worker thread
    // A started run has not yet returned (it posts its notice just before).
    bool IsRunning() const;
    // Cancelled runs abort their transfer, make no further request, show no
    // message and post nothing. Returns when every thread has ended; runs
    // started afterwards work normally again.
    void CancelAndWait();

    // How the last run started goes or went; reset at each start. Runs that
    // overlap share it (the window starts one run per runner at a time).
    const RunProgress& Progress() const { return progress; }

private:
    using Run = int (*)(WatchList*, const std::atomic<bool>*, RunProgress*);
    void Start(Run run, const UpdateRunOptions& options);
    void JoinFinished();

    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    WatchList* watchList;
    std::atomic<bool> cancel{false};
    std::atomic<int> running{0};
    RunProgress progress;
    std::vector<Worker> workers;
};
