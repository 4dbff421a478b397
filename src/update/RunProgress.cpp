#include "update/RunProgress.h"

#include <QMutexLocker>

void RunProgress::Reset() {
    planned.store(0);
    done.store(0);
    pagesRead.store(0);
    finished.store(false);
    QMutexLocker lock(&mutex);
    missing.clear();
}

void RunProgress::RequestDone(bool pageRead) {
    done.fetch_add(1);
    if (pageRead)
        pagesRead.fetch_add(1);
}

void RunProgress::RequestsDone(int count, bool anyPageRead) {
    done.fetch_add(count);
    if (anyPageRead)
        pagesRead.fetch_add(1);
}

void RunProgress::Missed(const QStringList& symbols, const QString& reason) {
    // Copies of their own, taken once: the run's texts may point into pages it frees.
    const QString ownReason(reason.constData(), reason.size());
    QMutexLocker lock(&mutex);
    for (const QString& s : symbols)
        missing.insert(QString(s.constData(), s.size()), ownReason);
}

QHash<QString, QString> RunProgress::Missing() const {
    // The texts are the hash's own (Missed copies them), so sharing them with
    // the reader is safe: the references are counted atomically, and a later
    // Reset or Missed detaches under the lock. A deep copy of every text cost
    // the window several milliseconds for a long list at the end of each run.
    QMutexLocker lock(&mutex);
    return missing;
}
