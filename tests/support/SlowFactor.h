#pragma once
#include <QtGlobal>

#include <ctime>

// How much slower code runs under the sanitizers: time bounds of tests that
// guard against runaway work are multiplied by it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr qint64 kSlowFactor = 10;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr qint64 kSlowFactor = 10;
#else
constexpr qint64 kSlowFactor = 1;
#endif
#else
constexpr qint64 kSlowFactor = 1;
#endif

// Processor time the calling thread has used, in milliseconds. Unlike the
// wall clock it does not grow while other processes have the machine, so a
// bound on it measures the work done and stays sound on a loaded CI machine.
class ThreadCpuTimer {
public:
    ThreadCpuTimer() : start(Now()) {}
    qint64 ElapsedMs() const { return (Now() - start) / 1000000; }

private:
    static qint64 Now() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
    }
    qint64 start;
};
