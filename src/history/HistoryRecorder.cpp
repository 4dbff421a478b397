#include "history/HistoryRecorder.h"

#include "history/RecentPrices.h"
#include "model/ProgramDirectory.h"
#include "text/FigureText.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

struct HistoryRecorder::Job {
    QString path;
    QList<HistoryQuote> quotes;
    FetchedQuotes fetched; // a run's figures as texts: read by the writer
    qint64 now = 0;
    std::shared_ptr<std::promise<PriceHistory::Result>> done; // for Record; may be empty
    // A fill of past closes instead of a run: its symbol, closes and outcome.
    QString fillSymbol;
    QList<HistoryPoint> closes;
    std::shared_ptr<std::promise<FillOutcome>> filled;
};

// What the callers and the writer's thread share; every field under mutex.
struct HistoryRecorder::Shared {
    std::mutex mutex;
    std::condition_variable changed; // a job, a write, a step or the end
    std::deque<Job> jobs;
    quint64 handed = 0;  // runs handed over
    quint64 written = 0; // runs the writer has finished with
    bool upkeepDue = false;
    bool busy = false; // the writer is in a write or an upkeep step
    bool started = false;
    bool stopping = false;
    bool ended = false; // the writer's thread has left its loop
    qsizetype pendingCount = 0;
    QStringList notes;      // not taken yet: a later write never hides one
    bool finishing = false; // a one-shot program's last upkeep: everything appended goes over
    qint64 upkeepNow = 0;   // the time of the last run, for its upkeep
    int mergeRows = PriceHistory::MergeRows;
    int stepRows = HistoryUpkeep::StepRows;

    std::mutex listenerMutex; // held while a listener is called or replaced
    const void* listenerOwner = nullptr;
    std::function<void()> listener;
    const void* pricesOwner = nullptr;
    std::function<void()> pricesListener;

    std::thread thread;     // started under mutex; no new one once stopping
    std::mutex threadMutex; // held by Shutdown to join or leave the thread
};

// The writer's thread: owns the PriceHistory that writes (its connection
// belongs to this thread) and what is kept for the next run.
class HistoryRecorder::Writer {
public:
    explicit Writer(std::shared_ptr<Shared> shared) : s(std::move(shared)) {}

    void Run() {
        for (;;) {
            Job job;
            bool haveJob = false;
            qint64 upkeepNow = 0;
            {
                std::unique_lock lock(s->mutex);
                s->changed.wait(lock, [&] { return !s->jobs.empty() || s->stopping || s->upkeepDue; });
                if (!s->jobs.empty()) {
                    job = std::move(s->jobs.front());
                    s->jobs.pop_front();
                    haveJob = true;
                } else if (s->stopping) {
                    break; // the upkeep waits for the next start
                }
                upkeepNow = s->upkeepNow;
                s->busy = true;
            }
            if (haveJob && job.filled)
                Fill(job);
            else if (haveJob)
                Write(job);
            else
                Upkeep(upkeepNow);
        }
        history.reset(); // its connection closes on the thread that opened it
        std::lock_guard lock(s->mutex);
        s->ended = true;
        s->busy = false;
        s->changed.notify_all();
    }

private:
    void Open(const QString& path) {
        if (history && history->Path() == path)
            return;
        // Figures kept for another program directory do not belong here.
        pending.clear();
        history = std::make_unique<PriceHistory>(path);
        std::lock_guard lock(s->mutex);
        history->SetMergeRows(s->mergeRows);
        history->SetStepRows(s->stepRows);
    }

    // Notes of a write: its result's, and the clock's once per session.
    void Tell(PriceHistory::Result result) {
        QStringList texts;
        if (const QString text = NoteFor(result, *history); !text.isEmpty())
            texts.append(text);
        if (const QString clock = history->TakeClockNote(); !clock.isEmpty())
            texts.append(clock);
        if (texts.isEmpty())
            return;
        {
            std::lock_guard lock(s->mutex);
            for (const QString& t : texts)
                if (!s->notes.contains(t))
                    s->notes.append(t);
        }
        // The listener is told before the job counts as done, so that
        // whoever waits for the writer finds the note already passed on.
        TellListener();
    }

    void Fill(Job& job) {
        Open(job.path);
        const PriceHistory::Result result = history->Fill(job.fillSymbol, job.closes, job.now);
        Tell(result);
        FillOutcome outcome{result, history->FillAdded(), NoteFor(result, *history)};
        {
            std::lock_guard lock(s->mutex);
            ++s->written;
            s->upkeepDue = s->upkeepDue || result == PriceHistory::Result::Written;
            s->busy = false;
            s->changed.notify_all();
        }
        job.filled->set_value(outcome);
    }

    void Write(Job& job) {
        Open(job.path);
        if (!job.fetched.IsEmpty()) {
            const FetchedQuotes& f = job.fetched;
            QList<RecentPrices::Price> prices;
            prices.reserve(f.Size());
            for (qsizetype i = 0; i < f.Size(); ++i)
                prices.append({f.Symbol(i), f.Time(i), FigureText::Value(f.Price(i))});
            RecentPrices::Instance().AddMany(job.path, prices);
            {
                std::lock_guard lock(s->listenerMutex);
                if (s->pricesListener)
                    s->pricesListener();
            }
            job.quotes.reserve(job.quotes.size() + f.Size());
            for (qsizetype i = 0; i < f.Size(); ++i)
                job.quotes.append(f.Read(i));
            job.fetched = {};
        }
        if (pending.isEmpty())
            pending = std::move(job.quotes);
        else
            pending.append(std::move(job.quotes));
        if (pending.size() > MaxPending)
            pending.remove(0, pending.size() - MaxPending);
        const PriceHistory::Result result = history->Append(pending, job.now);
        // A newer file is never written by this program: keeping its figures would only grow.
        if (result == PriceHistory::Result::Written || result == PriceHistory::Result::Damaged ||
            result == PriceHistory::Result::NewerVersion)
            pending.clear();
        {
            std::lock_guard lock(s->mutex);
            s->pendingCount = pending.size();
        }
        Tell(result);
        {
            std::lock_guard lock(s->mutex);
            ++s->written;
            s->upkeepDue = result == PriceHistory::Result::Written || result == PriceHistory::Result::Damaged;
            s->upkeepNow = job.now;
            s->busy = false;
            s->changed.notify_all();
        }
        if (job.done)
            job.done->set_value(result);
    }

    void Upkeep(qint64 now) {
        bool more = false;
        bool finishing = false;
        if (history) {
            {
                // A one-shot program moves everything appended over, a batch that fits its last second at a
                // time.
                std::lock_guard lock(s->mutex);
                finishing = s->finishing;
                history->SetMergeRows(s->finishing ? 1 : s->mergeRows);
                history->SetMostBatchRows(s->finishing ? FinishBatchRows : 0);
            }
            const PriceHistory::Upkeep step = history->MaintainStep(now);
            more = step.more;
            // Damage is moved aside by the step itself; a busy file waits for the next run.
            if (step.result == PriceHistory::Result::Damaged || step.result == PriceHistory::Result::Failed)
                Tell(step.result); // before the writer counts as idle again
        }
        {
            std::lock_guard lock(s->mutex);
            // Asked to finish during this step: the next one goes by the new rule.
            s->upkeepDue = more || (s->finishing && !finishing);
            s->busy = false;
            s->changed.notify_all();
        }
    }

    void TellListener() {
        std::lock_guard lock(s->listenerMutex);
        if (s->listener)
            s->listener();
    }

    std::shared_ptr<Shared> s;
    std::unique_ptr<PriceHistory> history;
    QList<HistoryQuote> pending; // what the last runs could not write
};

HistoryRecorder& HistoryRecorder::Instance() {
    // Never destroyed: its thread ends in Shutdown, which runs while the
    // application object goes, before Qt's own statics are torn down.
    static HistoryRecorder* recorder = [] {
        auto* r = new HistoryRecorder;
        qAddPostRoutine([] { Instance().Shutdown(); });
        return r;
    }();
    return *recorder;
}

HistoryRecorder::HistoryRecorder() : shared(std::make_shared<Shared>()) {}

HistoryRecorder::~HistoryRecorder() {
    Shutdown();
}

QString HistoryRecorder::HistoryPath() {
    return ProgramDirectory() + PriceHistory::FileName();
}

QString HistoryRecorder::NoteFor(PriceHistory::Result result, const PriceHistory& history) {
    switch (result) {
    case PriceHistory::Result::Written:
        return {};
    case PriceHistory::Result::Damaged:
        if (history.Truncated())
            return QStringLiteral(
                       "Der Verlauf wurde während des Betriebs auf 0 Bytes gekürzt; was davon übrig ist, "
                       "liegt nun in %1; ein neuer Verlauf wurde begonnen.")
                .arg(QFileInfo(history.MovedAsideTo()).fileName());
        return QStringLiteral(
                   "Der Verlauf war beschädigt und liegt nun in %1; ein neuer Verlauf wurde begonnen.")
            .arg(QFileInfo(history.MovedAsideTo()).fileName());
    case PriceHistory::Result::Locked:
        return QStringLiteral(
            "Der Verlauf ist gesperrt; die Kurse werden beim nächsten Update nachgetragen.");
    case PriceHistory::Result::NewerVersion:
        return QStringLiteral(
            "Der Verlauf stammt von einer neueren Programmversion und wird nicht beschrieben.");
    case PriceHistory::Result::Failed:
        break;
    }
    return QStringLiteral("Der Verlauf konnte nicht geschrieben werden: %1.").arg(history.ErrorText());
}

void HistoryRecorder::Submit(Job job) {
    std::lock_guard lock(shared->mutex);
    if (shared->stopping) {
        if (job.done)
            job.done->set_value(PriceHistory::Result::Failed);
        if (job.filled)
            job.filled->set_value({PriceHistory::Result::Failed, 0,
                                   QStringLiteral("Der Verlauf wird nicht mehr geschrieben.")});
        return;
    }
    if (!shared->started) {
        shared->started = true;
        shared->thread = std::thread([s = shared] { Writer(s).Run(); });
    }
    shared->jobs.push_back(std::move(job));
    ++shared->handed;
    shared->changed.notify_all();
}

void HistoryRecorder::Hand(FetchedQuotes&& fetched) {
    // The run only hands its texts over: the writer reads them, puts the
    // prices into the list's recent prices (and tells the window) first,
    // then writes.
    Job job;
    job.path = HistoryPath();
    job.fetched = std::move(fetched); // the writer's alone from now on
    job.now = QDateTime::currentSecsSinceEpoch();
    Submit(std::move(job));
}

void HistoryRecorder::Hand(QList<HistoryQuote> quotes, qint64 now) {
    const QString path = HistoryPath();
    // The writer only reads its share of the list, as Add does meanwhile.
    Job job;
    job.path = path;
    job.quotes = quotes;
    job.now = now;
    Submit(std::move(job));
    // The list shows the run's prices at its end, while the writer may still be at them.
    RecentPrices::Instance().Add(path, quotes);
}

PriceHistory::Result HistoryRecorder::Record(const QList<HistoryQuote>& quotes) {
    return Record(quotes, QDateTime::currentSecsSinceEpoch());
}

PriceHistory::Result HistoryRecorder::Record(const QList<HistoryQuote>& quotes, qint64 now) {
    auto done = std::make_shared<std::promise<PriceHistory::Result>>();
    std::future<PriceHistory::Result> result = done->get_future();
    const QString path = HistoryPath();
    RecentPrices::Instance().Add(path, quotes);
    Job job;
    job.path = path;
    job.quotes = quotes;
    job.now = now;
    job.done = std::move(done);
    Submit(std::move(job));
    return result.get();
}

bool HistoryRecorder::Flush(int timeoutMs) {
    std::unique_lock lock(shared->mutex);
    const quint64 target = shared->handed;
    return shared->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                    [&] { return shared->written >= target || shared->ended; });
}

bool HistoryRecorder::WaitIdle(int timeoutMs) {
    std::unique_lock lock(shared->mutex);
    return shared->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return shared->ended ||
               (shared->jobs.empty() && !shared->busy && (!shared->upkeepDue || shared->stopping));
    });
}

bool HistoryRecorder::Shutdown(int timeoutMs) {
    std::lock_guard threadLock(shared->threadMutex);
    bool ended;
    {
        std::unique_lock lock(shared->mutex);
        shared->stopping = true;
        shared->changed.notify_all();
        ended = shared->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                         [&] { return shared->ended || !shared->started; });
    }
    if (!shared->thread.joinable())
        return ended;
    if (ended) {
        shared->thread.join();
        return true;
    }
    // It keeps its own share of the state: left behind, it harms nothing.
    shared->thread.detach();
    std::fprintf(stderr,
                 "%s: Der Verlauf wurde in %d ms nicht fertig geschrieben; die Kurse der letzten Updates "
                 "fehlen darin.\n",
                 qUtf8Printable(QCoreApplication::applicationName()), timeoutMs);
    return false;
}

QString HistoryRecorder::TakeNote() {
    std::lock_guard lock(shared->mutex);
    const QString text = shared->notes.join(QLatin1Char(' '));
    shared->notes.clear();
    return text;
}

HistoryRecorder::FillOutcome HistoryRecorder::Fill(const QString& symbol, const QList<HistoryPoint>& closes,
                                                   qint64 now) {
    auto filled = std::make_shared<std::promise<FillOutcome>>();
    std::future<FillOutcome> outcome = filled->get_future();
    Job job;
    job.path = HistoryPath();
    job.now = now;
    job.fillSymbol = symbol;
    job.closes = closes;
    job.filled = filled;
    Submit(std::move(job));
    return outcome.get();
}

bool HistoryRecorder::FinishUpkeep(int budgetMs) {
    {
        std::lock_guard lock(shared->mutex);
        if (!shared->started || shared->stopping)
            return true;
        shared->finishing = true;
        shared->upkeepDue = true;
        shared->changed.notify_all();
    }
    return WaitIdle(budgetMs);
}

void HistoryRecorder::SetNoteListener(const void* owner, std::function<void()> listener) {
    std::lock_guard lock(shared->listenerMutex);
    shared->listenerOwner = owner;
    shared->listener = std::move(listener);
}

void HistoryRecorder::RemoveNoteListener(const void* owner) {
    std::lock_guard lock(shared->listenerMutex);
    if (shared->listenerOwner != owner)
        return;
    shared->listenerOwner = nullptr;
    shared->listener = nullptr;
}

void HistoryRecorder::SetPricesListener(const void* owner, std::function<void()> listener) {
    std::lock_guard lock(shared->listenerMutex);
    shared->pricesOwner = owner;
    shared->pricesListener = std::move(listener);
}

void HistoryRecorder::RemovePricesListener(const void* owner) {
    std::lock_guard lock(shared->listenerMutex);
    if (shared->pricesOwner != owner)
        return;
    shared->pricesOwner = nullptr;
    shared->pricesListener = nullptr;
}

void HistoryRecorder::SetUpkeepRows(int mergeRows, int stepRows) {
    std::lock_guard lock(shared->mutex);
    shared->mergeRows = mergeRows;
    shared->stepRows = stepRows;
}

qsizetype HistoryRecorder::PendingCount() {
    std::lock_guard lock(shared->mutex);
    return shared->pendingCount;
}
