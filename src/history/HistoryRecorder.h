#pragma once
#include "history/HistoryQuote.h"
#include "history/PriceHistory.h"

#include <QList>
#include <QMutex>
#include <QString>

// The one writer of the price history in this process: the quote runs hand
// it their figures, it writes them to "Verlauf.sqlite" in the program
// directory, one transaction per run.
//
// Record blocks for the write and belongs on a worker thread (the quote runs
// call it on theirs), never on the GUI thread. Runs that end at the same time
// write one after the other. What a run could not write (the file was locked,
// or could not be written at all) is kept and written with the next run's
// figures; a damaged file is moved aside and a new one started. The update
// itself never depends on the history: a failed write only leaves a note for
// the status line.
class HistoryRecorder {
public:
    static HistoryRecorder& Instance();

    // Figures kept for a later run at most; beyond that the oldest are dropped.
    static constexpr qsizetype MaxPending = 200000;

    // Writes the quotes (and those kept from earlier runs) with now as the
    // time that thinning counts from (seconds since 1970 UTC).
    PriceHistory::Result Record(const QList<HistoryQuote>& quotes, qint64 now);
    PriceHistory::Result Record(const QList<HistoryQuote>& quotes);

    // The note about the last write that went wrong, for the status line;
    // "" when there is none. Taking it clears it.
    QString TakeNote();
    qsizetype PendingCount();

    // The file in the current program directory.
    static QString HistoryPath();

    // The note for a result; "" for a plain success.
    static QString NoteFor(PriceHistory::Result result, const PriceHistory& history);

private:
    HistoryRecorder() = default;

    QMutex writeMutex; // held for the whole write
    QList<HistoryQuote> pending;
    QString pendingPath;

    QMutex noteMutex; // held only to copy the note, so the window never waits for a write
    QString note;
};
