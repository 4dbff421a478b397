#include "history/HistoryClock.h"

#include <algorithm>

namespace {

bool Near(qint64 now, qint64 mark) {
    return now >= mark - HistoryClock::Tolerance && now <= mark + HistoryClock::Day;
}

} // namespace

HistoryClock::Verdict HistoryClock::Judge(const Marks& m, qint64 now) {
    if (!m.trusted || Near(now, *m.trusted))
        return Verdict::Right;
    // A streak that has gone on steadily for a day tells that the clock is right.
    if (m.streakFirst && m.streakLast && Near(now, *m.streakLast) && now - *m.streakFirst >= Day)
        return Verdict::Right;
    return now < *m.trusted ? Verdict::Behind : Verdict::Ahead;
}

HistoryClock::Marks HistoryClock::After(const Marks& m, Verdict verdict, qint64 now, qint64 newest) {
    Marks out = m;
    if (verdict == Verdict::Right) {
        // A streak just believed replaces the old mark, which may stand in the future.
        if (m.trusted && !Near(now, *m.trusted))
            out.trusted = std::max(newest, m.streakLast.value_or(newest));
        else
            out.trusted = std::max(newest, m.trusted.value_or(newest));
        out.streakFirst.reset();
        out.streakLast.reset();
        return out;
    }
    if (m.streakFirst && m.streakLast && Near(now, *m.streakLast)) {
        out.streakLast = std::max(*m.streakLast, newest);
    } else {
        out.streakFirst = now;
        out.streakLast = newest;
    }
    return out;
}

bool HistoryClock::Worth(const Marks& m, Verdict verdict, qint64 now, qint64 minuteDays) {
    if (verdict == Verdict::Right || !m.trusted)
        return false;
    return verdict == Verdict::Behind || now - *m.trusted > minuteDays * Day;
}
