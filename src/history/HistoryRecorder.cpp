#include "history/HistoryRecorder.h"

#include "history/RecentPrices.h"
#include "model/ProgramDirectory.h"

#include <QDateTime>
#include <QFileInfo>
#include <QMutexLocker>

HistoryRecorder& HistoryRecorder::Instance() {
    static HistoryRecorder recorder;
    return recorder;
}

QString HistoryRecorder::HistoryPath() {
    return ProgramDirectory() + PriceHistory::FileName();
}

QString HistoryRecorder::NoteFor(PriceHistory::Result result, const PriceHistory& history) {
    switch (result) {
    case PriceHistory::Result::Written:
        return {};
    case PriceHistory::Result::Damaged:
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

PriceHistory::Result HistoryRecorder::Record(const QList<HistoryQuote>& quotes) {
    return Record(quotes, QDateTime::currentSecsSinceEpoch());
}

PriceHistory::Result HistoryRecorder::Record(const QList<HistoryQuote>& quotes, qint64 now) {
    QMutexLocker lock(&writeMutex);
    const QString path = HistoryPath();
    if (path != pendingPath) {
        // Figures kept for another program directory do not belong here.
        pending.clear();
        pendingPath = path;
    }
    pending.append(quotes);
    if (pending.size() > MaxPending)
        pending.remove(0, pending.size() - MaxPending);
    PriceHistory history(path);
    const PriceHistory::Result result = history.Store(pending, now);
    if (result == PriceHistory::Result::Written || result == PriceHistory::Result::Damaged)
        RecentPrices::Instance().Add(path, pending);
    // A newer file is never written by this program: keeping its figures would only grow.
    if (result == PriceHistory::Result::Written || result == PriceHistory::Result::Damaged ||
        result == PriceHistory::Result::NewerVersion)
        pending.clear();
    const QString text = NoteFor(result, history);
    QMutexLocker noteLock(&noteMutex);
    note = text;
    return result;
}

QString HistoryRecorder::TakeNote() {
    QMutexLocker lock(&noteMutex);
    QString text = note;
    note.clear();
    return text;
}

qsizetype HistoryRecorder::PendingCount() {
    QMutexLocker lock(&writeMutex);
    return pending.size();
}
