/*
 * Stretches the wait after internet errors: an interval of 300 seconds grows to 600, 1200, 2400
 * and 3600, and a success returns it to 300.
 */
#include "update/RefreshSchedule.h"

#include <algorithm>

void RefreshSchedule::SetIntervalSeconds(int seconds) {
    interval = std::max(0, seconds);
    current = interval;
}

int RefreshSchedule::NextWaitSeconds(bool internetError) {
    if (!IsOn())
        return 0;
    // The cap is never below the interval, so one of 7200 seconds stays there after an error.
    if (!internetError)
        current = interval;
    else
        current = std::min(std::max(interval, LongestWaitSeconds), std::max(current, interval) * 2);
    return current;
}
