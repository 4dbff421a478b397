#pragma once
#include <QList>

// When the next automatic update runs: every interval while the runs succeed;
// after an internet error twice as long as the wait before, up to one hour;
// after a success the interval again.
class RefreshSchedule {
public:
    // The choices of "Automatisch aktualisieren…" in minutes; 0 is off.
    static QList<int> MinuteChoices() { return {0, 1, 2, 5, 10, 15, 30, 60}; }
    static constexpr int LongestWaitSeconds = 3600;

    // 0 turns the automatic update off.
    void SetIntervalSeconds(int seconds);
    int IntervalSeconds() const { return interval; }
    bool IsOn() const { return interval > 0; }

    // The wait before the next automatic run, given how the last one ended.
    int NextWaitSeconds(bool internetError);
    // The wait now in force (the interval, or longer after errors).
    int CurrentWaitSeconds() const { return current; }

private:
    int interval = 0;
    int current = 0;
};
