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
    QMutexLocker lock(&mutex);
    for (const QString& s : symbols)
        missing.insert(QString(s.constData(), s.size()), QString(reason.constData(), reason.size()));
}

QHash<QString, QString> RunProgress::Missing() const {
    QMutexLocker lock(&mutex);
    QHash<QString, QString> copy;
    for (auto it = missing.cbegin(); it != missing.cend(); ++it)
        copy.insert(QString(it.key().constData(), it.key().size()),
                    QString(it.value().constData(), it.value().size()));
    return copy;
}
