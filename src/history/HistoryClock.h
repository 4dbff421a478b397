#pragma once
#include <QtGlobal>
#include <optional>

// Whether the system clock of this session can be believed, judged against
// the file's own marks: the newest point stored while the clock looked right,
// and the points of the sessions since that it did not (a streak, when they
// follow one another). Thinning and deleting count days from the clock; a
// clock that stands days ahead (a dead battery, a restored virtual machine)
// or behind the points would thin or delete the points of the last days, so
// the upkeep only counts on a clock judged right.
//
// A clock ahead of the newest trusted point by more than a day is not
// believed at once (a weekend or a holiday looks the same as a clock that
// runs ahead), but once the sessions after have gone on with it for a day it
// is: then the earlier points were the old ones after all.
class HistoryClock {
public:
    static constexpr qint64 Day = 86400;
    // A clock set back by less than an hour (a correction, runs handed over
    // out of order) is still right: standing behind only ever thins less.
    static constexpr qint64 Tolerance = 3600;

    struct Marks {
        std::optional<qint64> trusted;     // newest point stored with a believed clock
        std::optional<qint64> streakFirst; // when the clock first stood apart from it
        std::optional<qint64> streakLast;  // newest point stored since
    };
    enum class Verdict { Right, Ahead, Behind };

    static Verdict Judge(const Marks& marks, qint64 now);
    // The marks after a run stored at now, its newest point at newest.
    static Marks After(const Marks& marks, Verdict verdict, qint64 now, qint64 newest);
    // Whether a session with this verdict should say so: a clock behind the
    // points, or so far ahead that the per-minute days would all be thinned.
    static bool Worth(const Marks& marks, Verdict verdict, qint64 now, qint64 minuteDays);
};
