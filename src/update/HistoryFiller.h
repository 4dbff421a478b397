#pragma once
// Fills the histories of securities with the past closes of their sources
// (PastCloses) in the background: a few requests at once on threads of its
// own, so that the window's thread never waits and a quote run, with its own
// fetchers, never waits behind them. The closes go to the history's one
// writer (HistoryRecorder), in turn with the runs.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class HistoryFiller {
public:
    static constexpr int Workers = 2; // requests at once
    static constexpr qint64 Year = 365 * 86400;

    struct Done {
        QString symbol;
        bool answered = false; // the source gave closes
        int added = 0;         // new points in the history
        QString error;         // German, when nothing came (no source, a failed request)
        bool asked = false;    // Fill, not FillThin: the user waits for it
    };
    // done is called on a worker thread after each security (keep it short:
    // post to the thread that shows it).
    explicit HistoryFiller(std::function<void(const Done&)> done);
    // Cancels what is under way (within about a second) and waits for it.
    ~HistoryFiller();
    HistoryFiller(const HistoryFiller&) = delete;
    HistoryFiller& operator=(const HistoryFiller&) = delete;

    // These securities, whatever their history holds (just added to the list, or asked for).
    void Fill(const QStringList& symbols);
    // Those whose history holds less than a year, each at most once per UTC day.
    void FillThin(const QStringList& symbols);

private:
    // The waiting securities in the lists they came in (shared with the
    // caller's, not copied: a long list costs the filler next to nothing),
    // taken in order from next on.
    struct Batch {
        QStringList symbols;
        qsizetype next = 0;
        bool onlyThin = false;
        std::vector<bool> asked; // of an onlyThin batch: asked for since (empty until one is)
    };
    struct Job {
        QString symbol;
        bool onlyThin = false;
    };
    void Enqueue(const QStringList& symbols, bool onlyThin);
    bool TakeJob(Job& job); // under the lock
    void Work();
    bool Thin(const QString& symbol, qint64 now) const;
    // Whether the source of the security's kind gives past closes (asked once per kind and call).
    bool SourceGivesCloses(const QString& symbol);

    std::function<void(const Done&)> done;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Batch> jobs;
    QHash<QString, qint64> thinCheckedDay; // symbol -> the UTC day it was last looked at
    QHash<int, bool> sourceGives;          // ServiceChoice -> its source gives past closes
    bool stopping = false;
    std::atomic<bool> cancel{false};
    std::vector<std::thread> threads;
};
