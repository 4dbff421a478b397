#pragma once
#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <atomic>

// What a running update tells the window while it goes and after it ended:
// the steps planned and done (for "12 von 18": securities on "Kurse",
// requests on "News"), pages read, and the securities
// whose figures did not come, each with the reason. The run writes, the
// window reads, at any time: the counters are atomic, the reasons have a lock
// of their own (never held across anything that blocks).
class RunProgress {
public:
    // A new run: everything back to nothing.
    void Reset();

    void Plan(int requests) { planned.store(requests); }
    void RequestDone(bool pageRead);
    // Several steps at once: the securities of one request, or a source's
    // requests made in parallel.
    void RequestsDone(int count, bool anyPageRead);
    // The run's last step, just before its finish notice: what was planned
    // counts as done (an internet error skips the later services).
    void Finish() {
        done.store(planned.load());
        finished.store(true);
    }
    // The run has taken its last step (a cancelled run never does).
    bool Finished() const { return finished.load(); }

    int Planned() const { return planned.load(); }
    int Done() const { return done.load(); }
    int PagesRead() const { return pagesRead.load(); }

    // The figures of these symbols did not come, for this reason.
    void Missed(const QStringList& symbols, const QString& reason);
    // Symbol -> reason, for every security whose figures did not come.
    QHash<QString, QString> Missing() const;

private:
    std::atomic<int> planned{0};
    std::atomic<int> done{0};
    std::atomic<int> pagesRead{0};
    std::atomic<bool> finished{false};
    mutable QMutex mutex;
    QHash<QString, QString> missing;
};
