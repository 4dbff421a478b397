#pragma once
#include "history/FetchedQuotes.h"
#include "history/HistoryQuote.h"
#include "history/PriceHistory.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>

// The one writer of the price history in this process: the quote runs hand
// it their figures, and its own long-lived thread writes them to
// "Verlauf.sqlite" in the program directory, one transaction per run, in
// the order they were handed over. That thread owns the one connection that
// writes; between runs it does the file's upkeep (moving the appended points
// over, thinning) in small steps, so a run never waits long behind it.
//
// What a run could not write (the file was locked, or could not be written at
// all) is kept and written with the next run's figures; a damaged file is
// moved aside and a new one started, by the writer itself, also when its
// upkeep finds the damage. The update itself never depends on the history: a
// failed write only leaves a note for the status line.
//
// The thread starts with the first run handed over. Shutdown writes the runs
// handed over and ends it; the process's recorder does that when the
// application object goes (or earlier, when a program calls it).
class HistoryRecorder {
public:
    static HistoryRecorder& Instance();

    // A recorder of its own (tests, benchmarks); its destructor shuts it down.
    HistoryRecorder();
    ~HistoryRecorder();
    HistoryRecorder(const HistoryRecorder&) = delete;
    HistoryRecorder& operator=(const HistoryRecorder&) = delete;

    // Figures kept for a later run at most; beyond that the oldest are dropped.
    static constexpr qsizetype MaxPending = 200000;
    // How long Shutdown waits for the writer by default: a disk that hangs
    // longer does not keep the program from ending.
    static constexpr int ShutdownMs = 5000;

    // Hands a run's quotes over to the writer and returns at once; now is the
    // time that thinning counts from (seconds since 1970 UTC). The file is the
    // one in the program directory of this moment. After Shutdown nothing is
    // written any more.
    void Hand(QList<HistoryQuote> quotes, qint64 now);
    // A run's figures as texts, handed over as they are with the time of the
    // hand-over as now: the writer reads them as numbers (the prices into the
    // list's recent prices first).
    void Hand(FetchedQuotes&& fetched);
    // Hands the run over and waits until the writer has written it (and those
    // kept from earlier runs): its result. Failed after Shutdown.
    PriceHistory::Result Record(const QList<HistoryQuote>& quotes, qint64 now);
    PriceHistory::Result Record(const QList<HistoryQuote>& quotes);

    // Stores closes of past days (PriceHistory::Fill) on the writer's thread,
    // in turn with the runs, and waits for it.
    struct FillOutcome {
        PriceHistory::Result result;
        int added;    // new points
        QString note; // "" after a success
    };
    FillOutcome Fill(const QString& symbol, const QList<HistoryPoint>& closes, qint64 now);

    // A program that ends after one run: the upkeep that is due now (all
    // appended points moved over, thinning), for at most budgetMs; the rest
    // waits for the next run. True when it was all done.
    static constexpr int FinishBatchRows = 50000;
    bool FinishUpkeep(int budgetMs);

    // Waits until every run handed over so far is written (not the upkeep);
    // false when that took longer than timeoutMs.
    bool Flush(int timeoutMs);
    // Waits until the writer has nothing left to do, upkeep included.
    bool WaitIdle(int timeoutMs);
    // Writes the runs handed over, then ends the writer's thread; waits at
    // most timeoutMs for it. True when it ended; false when it still hangs
    // (in a disk that does not answer): then it is left to itself, the
    // process may end, and the runs it had not committed are not in the file
    // (which stays sound: the journal holds only committed transactions).
    bool Shutdown(int timeoutMs = ShutdownMs);

    // The notes about the writes that went wrong since the last call (and
    // that the clock looks wrong), for the status line, in one line; "" when
    // there are none. Taking them clears them.
    QString TakeNote();
    // Called on the writer's thread whenever a new note is there (keep it
    // short: post to the thread that shows it). One listener; owner names it
    // for RemoveNoteListener, which waits for a call in progress, so that a
    // listener removed is never called after.
    void SetNoteListener(const void* owner, std::function<void()> listener);
    void RemoveNoteListener(const void* owner);
    // Called on the writer's thread when a run's prices have gone into the
    // list's recent prices (RecentPrices), before they are written; one
    // listener, removed as the note listener is.
    void SetPricesListener(const void* owner, std::function<void()> listener);
    void RemovePricesListener(const void* owner);
    // The figures kept for the next run.
    qsizetype PendingCount();
    // Smaller batches and steps of the upkeep (for tests); for the files opened after.
    void SetUpkeepRows(int mergeRows, int stepRows);

    // The file in the current program directory.
    static QString HistoryPath();

    // The note for a result; "" for a plain success.
    static QString NoteFor(PriceHistory::Result result, const PriceHistory& history);

private:
    struct Job;
    struct Shared;
    class Writer;
    void Submit(Job job);

    // Shared with the writer's thread, which keeps it alive when it has to be
    // left behind at Shutdown.
    std::shared_ptr<Shared> shared;
};
