#include "update/UpdateSession.h"

#include "history/HistoryRecorder.h"
#include "model/WatchList.h"
#include "storage/FeedListFile.h"
#include "storage/UserSettings.h"
#include "update/UpdateNotice.h"
#include "update/UpdateRunner.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QMutexLocker>
#include <QSettings>
#include <QTimer>

namespace {
// What a run was started as; its finish notice carries it.
enum RunTag : int { ManualQuoteRun = 1, AutomaticQuoteRun, ManualNewsRun, AutomaticNewsRun };

int TagOf(int tab, UpdateSession::Trigger trigger) {
    const bool automatic = trigger == UpdateSession::Trigger::Automatic;
    if (tab == UpdateSession::News)
        return automatic ? AutomaticNewsRun : ManualNewsRun;
    return automatic ? AutomaticQuoteRun : ManualQuoteRun;
}
} // namespace

UpdateSession::UpdateSession(WatchList* watchList, QObject* parent) : QObject(parent), watchList(watchList) {
    runners[Quotes] = std::make_unique<UpdateRunner>(watchList);
    runners[News] = std::make_unique<UpdateRunner>(watchList);
    {
        QMutexLocker lock(&watchList->Mutex());
        watchList->notifyWindow = this;
    }
    watchTimer = new QTimer(this);
    watchTimer->setInterval(100);
    connect(watchTimer, &QTimer::timeout, this, &UpdateSession::WatchRuns);
    refreshTimer = new QTimer(this);
    refreshTimer->setObjectName(QStringLiteral("refreshTimer"));
    refreshTimer->setSingleShot(true);
    connect(refreshTimer, &QTimer::timeout, this, &UpdateSession::StartAutomaticRound);
    // The history's writer writes after the run has ended: its notes may come later.
    HistoryRecorder::Instance().SetNoteListener(this, [this] {
        QMetaObject::invokeMethod(this, &UpdateSession::OnLateHistoryNote, Qt::QueuedConnection);
    });
}

UpdateSession::~UpdateSession() {
    HistoryRecorder::Instance().RemoveNoteListener(this);
    Stop();
}

bool UpdateSession::Running(int tab) const {
    return runners[TabIndex(tab)]->IsRunning();
}

const RunProgress& UpdateSession::ProgressOf(int tab) const {
    return runners[TabIndex(tab)]->Progress();
}

bool UpdateSession::Start(int tab, Trigger trigger) {
    if (stopped || Running(tab))
        return false;
    StartRun(TabIndex(tab), trigger);
    return true;
}

void UpdateSession::StartRun(int tab, Trigger trigger, bool progress) {
    UpdateRunOptions options;
    options.tag = TagOf(tab, trigger);
    options.progress = progress;
    if (trigger == Trigger::Automatic)
        options.quiet = [this](const QString& text) {
            QMutexLocker lock(&quietMutex);
            quietMessages.append(text);
        };
    if (tab == Quotes) {
        runners[Quotes]->StartQuoteUpdate(options);
        quoteEndDue = true;
    } else {
        runners[News]->StartNewsUpdate(options);
    }
    watched[tab] = true;
    automaticRun[tab] = trigger == Trigger::Automatic;
    if (!progress)
        return;
    watchTimer->start();
    Q_EMIT Progress(tab, 0, 0);
}

bool UpdateSession::Cancel(int tab) {
    tab = TabIndex(tab);
    if (stopped || !Running(tab))
        return false;
    runners[tab]->CancelAndWait();
    // A run that took its last step before the cancel came has posted its
    // notice: that one tells how it ended.
    if (ProgressOf(tab).Finished())
        return false;
    RunOutcome outcome;
    outcome.status = RunOutcome::Status::Cancelled;
    outcome.statusText = QStringLiteral("Update abgebrochen.");
    outcome.tab = tab;
    outcome.automatic = automaticRun[tab];
    // What failed before the cancel stays greyed; what came counts as read.
    const QHash<QString, QString> missing = ProgressOf(tab).Missing();
    for (auto it = missing.cbegin(); it != missing.cend(); ++it)
        outcome.missed.append({it.key(), it.value()});
    outcome.pageRead = ProgressOf(tab).PagesRead() > 0;
    {
        QMutexLocker lock(&watchList->Mutex());
        outcome.alerts.swap(watchList->firedAlerts);
    }
    if (tab == Quotes)
        quoteEndDue = false;
    outcome.runEnded = watched[tab];
    watched[tab] = false;
    Q_EMIT Finished(outcome);
    if (outcome.automatic && automaticRunsLeft > 0 && --automaticRunsLeft == 0)
        ScheduleNext(automaticRoundFailed);
    return true;
}

void UpdateSession::Stop() {
    stopped = true;
    refreshTimer->stop();
    watchTimer->stop();
    for (const std::unique_ptr<UpdateRunner>& runner : runners)
        runner->CancelAndWait();
    watched[Quotes] = watched[News] = false;
    QMutexLocker lock(&watchList->Mutex());
    if (watchList->notifyWindow == this)
        watchList->notifyWindow = nullptr;
}

RunOutcome UpdateSession::RunOnce(int tab) {
    tab = TabIndex(tab);
    RunOutcome result;
    result.status = RunOutcome::Status::Cancelled;
    result.tab = tab;
    if (stopped)
        return result;
    bool done = false;
    QEventLoop loop;
    const QMetaObject::Connection told =
        connect(this, &UpdateSession::Finished, &loop, [&](const RunOutcome& outcome) {
            if (outcome.tab != tab)
                return;
            result = outcome;
            done = true;
            loop.quit();
        });
    StartRun(tab, Trigger::Manual, false); // the terminal shows no progress
    loop.exec();                           // QCoreApplication::exit ends it too
    disconnect(told);
    if (!done) {
        runners[tab]->CancelAndWait();
        watched[tab] = false;
        return result;
    }
    if (tab == Quotes) {
        // The round's figures are in the file before the next round, and
        // what went wrong with them is told with this one.
        HistoryRecorder::Instance().Flush(HistoryRecorder::ShutdownMs);
        // The writer keeps its latest note: one taken now replaces the one of the notice.
        if (const QString note = HistoryRecorder::Instance().TakeNote(); !note.isEmpty())
            result.historyNote = note;
    }
    return result;
}

bool UpdateSession::event(QEvent* event) {
    if (event->type() == QEvent::Type(WM_UPDATE_FINISHED)) {
        ReceiveUpdateFinished(event);
        if (stopped)
            return true;
        if (const auto* finished = dynamic_cast<const UpdateFinishedEvent*>(event)) {
            OnFinished(finished->tag, finished->outcome);
        } else {
            RunOutcome outcome;
            QMutexLocker lock(&watchList->Mutex());
            outcome.statusText = watchList->statusText;
            lock.unlock();
            OnFinished(0, std::move(outcome));
        }
        return true;
    }
    return QObject::event(event);
}

void UpdateSession::OnFinished(int tag, RunOutcome outcome) {
    outcome.tab = tag == ManualNewsRun || tag == AutomaticNewsRun ? News : Quotes;
    outcome.automatic = tag == AutomaticQuoteRun || tag == AutomaticNewsRun;
    {
        QMutexLocker lock(&watchList->Mutex());
        outcome.alerts.swap(watchList->firedAlerts);
    }
    if (outcome.automatic) {
        // No box for a run that nobody asked for: its caller shows these instead.
        QMutexLocker lock(&quietMutex);
        outcome.quietMessages.swap(quietMessages);
    }
    // What went wrong with the price history (a damaged or locked file) is
    // told with the outcome; a note its writer leaves later comes through
    // HistoryNote.
    if (outcome.tab == Quotes)
        quoteEndDue = false;
    outcome.historyNote = HistoryRecorder::Instance().TakeNote();
    outcome.runEnded = watched[outcome.tab];
    watched[outcome.tab] = false;
    const bool automatic = outcome.automatic;
    const bool noConnection = outcome.NoConnectionShown();
    Q_EMIT Finished(outcome);
    if (automatic && automaticRunsLeft > 0) {
        automaticRoundFailed = automaticRoundFailed || noConnection;
        if (--automaticRunsLeft == 0)
            ScheduleNext(automaticRoundFailed);
    }
}

void UpdateSession::WatchRuns() {
    for (int tab : {Quotes, News}) {
        if (!watched[tab])
            continue;
        // A run that ended without its last step (cancelled) sends no notice.
        if (!Running(tab) && !ProgressOf(tab).Finished()) {
            watched[tab] = false;
            continue;
        }
        Q_EMIT Progress(tab, ProgressOf(tab).Done(), ProgressOf(tab).Planned());
    }
    if (!watched[Quotes] && !watched[News])
        watchTimer->stop();
}

void UpdateSession::OnLateHistoryNote() {
    // The end of a quote run still to come takes the note with its outcome.
    if (quoteEndDue || stopped)
        return;
    const QString note = HistoryRecorder::Instance().TakeNote();
    if (!note.isEmpty())
        Q_EMIT HistoryNote(note);
}

void UpdateSession::LoadRefreshSettings() {
    const QSettings settings(UserSettings::FilePath(), QSettings::IniFormat);
    const int minutes = settings.value(QStringLiteral("Refresh/Minutes"), 0).toInt();
    const int seconds = settings.value(QStringLiteral("Refresh/IntervalSeconds"), 0).toInt();
    refreshAtStart = settings.value(QStringLiteral("Refresh/AtStart"), false).toBool();
    const QList<int> choices = RefreshSchedule::MinuteChoices();
    schedule.SetIntervalSeconds(seconds > 0 ? seconds : choices.contains(minutes) ? minutes * 60 : 0);
}

void UpdateSession::SetAutoRefresh(int minutes, bool atStart) {
    if (!RefreshSchedule::MinuteChoices().contains(minutes))
        minutes = 0;
    refreshAtStart = atStart;
    schedule.SetIntervalSeconds(minutes * 60);
    QSettings settings(UserSettings::FilePath(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("Refresh/Minutes"), minutes);
    settings.setValue(QStringLiteral("Refresh/AtStart"), atStart);
    settings.remove(QStringLiteral("Refresh/IntervalSeconds")); // the user's choice holds from now on
    refreshTimer->stop();
    if (automaticRunsLeft == 0)
        ScheduleNext(false);
}

void UpdateSession::BeginSchedule() {
    scheduleBegun = true;
    if (refreshAtStart)
        StartAutomaticRound();
    else
        ScheduleNext(false);
}

bool UpdateSession::RefreshPending() const {
    return refreshTimer->isActive() || automaticRunsLeft > 0;
}

void UpdateSession::ScheduleNext(bool noConnection) {
    const int wait = schedule.NextWaitSeconds(noConnection);
    if (wait > 0 && scheduleBegun && !stopped)
        refreshTimer->start(wait * 1000);
}

void UpdateSession::StartAutomaticRound() {
    if (stopped || !scheduleBegun || automaticRunsLeft > 0)
        return;
    refreshTimer->stop();
    automaticRoundFailed = false;
    bool news;
    {
        QMutexLocker lock(&watchList->Mutex());
        news = !watchList->newsUrl.isEmpty();
    }
    // Feeds besides the news source are news to fetch as well.
    news = news || QFile::exists(FeedListFile::Path());
    // A tab whose run is still going is not started again.
    if (!Running(Quotes)) {
        StartRun(Quotes, Trigger::Automatic);
        ++automaticRunsLeft;
    }
    if (news && !Running(News)) {
        StartRun(News, Trigger::Automatic);
        ++automaticRunsLeft;
    }
    if (automaticRunsLeft == 0)
        ScheduleNext(false);
}
