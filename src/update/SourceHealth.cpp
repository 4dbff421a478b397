/*
 * Keeps a failure count and a demotion time per source name, written by RunEnded and read by
 * Ordered and Demoted. DemotedLocked takes no lock itself: the mutex is not recursive, so its
 * callers must already hold it.
 */
#include "update/SourceHealth.h"

#include <QDateTime>
#include <QMutexLocker>

SourceHealth& SourceHealth::Instance() {
    static SourceHealth health;
    return health;
}

bool SourceHealth::DemotedLocked(const State& state) const {
    if (state.demotedAt < 0)
        return false;
    const qint64 now = clock ? clock() : QDateTime::currentSecsSinceEpoch();
    return now - state.demotedAt < DemotedSeconds;
}

QStringList SourceHealth::Ordered(const QStringList& names) {
    QMutexLocker lock(&mutex);
    QStringList first, last;
    // A name without an entry gets a default State and counts as not demoted.
    for (const QString& name : names)
        (DemotedLocked(states.value(name)) ? last : first).append(name);
    return first + last;
}

void SourceHealth::RunEnded(const QString& name, bool deliveredAny) {
    QMutexLocker lock(&mutex);
    State& state = states[name];
    if (deliveredAny) {
        state = State();
        return;
    }
    // The count outlives the hour: after 3600 seconds a fourth failure demotes at once, while
    // failures within the hour do not extend it.
    ++state.failedRuns;
    // Three failures in a row, or one more after the hour: an hour at the back.
    if (state.failedRuns >= FailedRunsToDemote && !DemotedLocked(state))
        state.demotedAt = clock ? clock() : QDateTime::currentSecsSinceEpoch();
}

bool SourceHealth::Demoted(const QString& name) {
    QMutexLocker lock(&mutex);
    return DemotedLocked(states.value(name));
}

void SourceHealth::SetClock(std::function<qint64()> now) {
    QMutexLocker lock(&mutex);
    clock = std::move(now);
}

void SourceHealth::Reset() {
    QMutexLocker lock(&mutex);
    states.clear();
}
