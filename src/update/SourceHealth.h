#pragma once
#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <functional>

// How the quote sources of the [Services] lists fared in the runs of this
// program: a source that delivered nothing of what it was asked in three
// runs in a row is asked after the others of its list for an hour (so that a
// broken source does not cost a time-out every minute); then it is asked
// first again, and goes back at once should it fail once more. A run in which
// it delivers anything makes it whole again. Kept for the session only.
// Used from the runs' threads: every call takes the lock.
class SourceHealth {
public:
    static constexpr int FailedRunsToDemote = 3;
    static constexpr qint64 DemotedSeconds = 3600;

    static SourceHealth& Instance();

    // The list in the order to ask it now: the demoted sources last, each
    // group in the order of the list.
    QStringList Ordered(const QStringList& names);
    // One run's result for a source that was asked for something.
    void RunEnded(const QString& name, bool deliveredAny);
    bool Demoted(const QString& name);

    // For tests: the clock (seconds since 1970) and a fresh start.
    void SetClock(std::function<qint64()> now);
    void Reset();

private:
    struct State {
        int failedRuns = 0;
        qint64 demotedAt = -1; // -1: not demoted
    };
    bool DemotedLocked(const State& state) const;

    QMutex mutex;
    QHash<QString, State> states;
    std::function<qint64()> clock;
};
