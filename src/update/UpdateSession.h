#pragma once
#include "update/RefreshSchedule.h"
#include "update/RunOutcome.h"

#include <QMutex>
#include <QObject>
#include <QStringList>
#include <memory>

class QTimer;
class RunProgress;
class UpdateRunner;
class WatchList;

// The update runs of one WatchList and their schedule, for the window and the
// terminal alike: it owns the quote and the news runner, receives the runs'
// finish notices (it is the WatchList's notifyWindow), gathers around each
// run what its caller shows (the alerts it set off, the history's note, what
// an automatic run would have said in boxes) and tells it as one RunOutcome.
// It also keeps the automatic update: both tabs at each interval, quiet, and
// twice the wait after a round that found no connection, up to one hour.
//
// Used from one thread (the one that made it); knows no widgets. Declared
// after the WatchList by its owner, so that its runs end before the list goes.
class UpdateSession : public QObject {
    Q_OBJECT
public:
    enum Tab : int { Quotes = 0, News = 1 };
    enum class Trigger { Manual, Automatic };

    explicit UpdateSession(WatchList* watchList, QObject* parent = nullptr);
    ~UpdateSession() override; // Stop()

    // Starts the run of the tab unless that tab's run is still going (a
    // second run would fetch the same pages again). False when none started.
    bool Start(int tab, Trigger trigger);
    // Cancels the runs and waits for them; a message box that a run waits
    // for is to be answered by the caller first. No notice, no outcome and no
    // automatic round comes after it, and the WatchList forgets the session
    // as the receiver of notices.
    void Stop();
    // "Abbrechen": ends the tab's run at its next request (figures already
    // stored stay) and tells its outcome, status Cancelled, "Update
    // abgebrochen.". False when no run of the tab was going.
    bool Cancel(int tab);
    // For the terminal: one run of the tab on a worker thread, waited for in
    // a local event loop; the history's writer has written its figures when
    // it returns. Status Cancelled when QCoreApplication::exit ended the wait
    // first (the run is then cancelled and waited for).
    RunOutcome RunOnce(int tab);

    // The run of the tab has not yet returned.
    bool Running(int tab) const;
    // A run of the tab was started and its outcome has not been told yet.
    bool Watched(int tab) const { return watched[TabIndex(tab)]; }
    // How the tab's last run goes or went.
    const RunProgress& ProgressOf(int tab) const;

    // The automatic update. Nothing is scheduled before BeginSchedule.
    void LoadRefreshSettings(); // from the user's settings (Refresh/...)
    // Sets and stores the choice of "Automatisch aktualisieren…".
    void SetAutoRefresh(int minutes, bool atStart);
    // The first round at once when the settings say so, else after the interval.
    void BeginSchedule();
    // A round now: both tabs (the news only with a source), unless a round is going.
    void StartAutomaticRound();
    int IntervalSeconds() const { return schedule.IntervalSeconds(); }
    bool RefreshAtStart() const { return refreshAtStart; }
    int WaitSeconds() const { return schedule.CurrentWaitSeconds(); }
    bool RefreshPending() const;

Q_SIGNALS:
    // A run ended (its finish notice came).
    void Finished(const RunOutcome& outcome);
    // Every tenth of a second while a run of the tab is watched; planned 0
    // while the run does not know its requests yet.
    void Progress(int tab, int done, int planned);
    // A note of the history's writer that came after the quote run's end.
    void HistoryNote(const QString& note);

protected:
    bool event(QEvent* event) override;

private:
    static int TabIndex(int tab) { return tab == News ? 1 : 0; }
    void StartRun(int tab, Trigger trigger, bool progress = true);
    void OnFinished(int tag, RunOutcome outcome);
    void WatchRuns();
    void ScheduleNext(bool noConnection);
    void OnLateHistoryNote();

    WatchList* watchList;
    std::unique_ptr<UpdateRunner> runners[2];
    bool watched[2] = {false, false};
    bool automaticRun[2] = {false, false}; // the tab's last run was started by the schedule
    bool quoteEndDue = false;              // a quote run was started whose end has not been told yet
    bool stopped = false;
    QTimer* watchTimer = nullptr;

    RefreshSchedule schedule;
    QTimer* refreshTimer = nullptr;
    bool refreshAtStart = false;
    bool scheduleBegun = false;
    int automaticRunsLeft = 0; // runs of this automatic round not yet finished
    bool automaticRoundFailed = false;
    mutable QMutex quietMutex;
    QStringList quietMessages; // filled on the workers of automatic runs
};
