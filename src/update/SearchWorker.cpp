/*
 * Runs searches one after another on a single thread. Ask and Cancel change the shared state under
 * the mutex, and Loop takes the waiting text, searches without the lock and answers only if its
 * number is still the newest.
 */
#include "update/SearchWorker.h"

SearchWorker::SearchWorker(Answer answer) : answer(std::move(answer)), thread([this] { Loop(); }) {}

// Must not run on the worker's own thread, such as from the answer callback, since it joins that
// thread.
SearchWorker::~SearchWorker() {
    {
        std::lock_guard lock(mutex);
        stopping = true;
        hasWaiting = false;
        cancelRunning.store(true);
    }
    wake.notify_all();
    thread.join();
}

quint64 SearchWorker::Ask(const QString& text) {
    quint64 number;
    {
        std::lock_guard lock(mutex);
        waiting = text;
        hasWaiting = true;
        number = ++newest;
        cancelRunning.store(true); // the running one is older: it ends
    }
    wake.notify_all();
    return number;
}

// Raising the number also silences a search that completes despite the cancel flag.
quint64 SearchWorker::Cancel() {
    std::lock_guard lock(mutex);
    hasWaiting = false;
    cancelRunning.store(true);
    return ++newest;
}

void SearchWorker::Loop() {
    while (true) {
        QString text;
        quint64 number = 0;
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [this] { return stopping || hasWaiting; });
            if (stopping)
                return;
            text = waiting;
            number = newest;
            hasWaiting = false;
            // Cleared under the lock that takes the text, so a later Ask or Cancel sets it again
            // and is not lost.
            cancelRunning.store(false);
        }
        const SearchOutcome outcome = SecuritySearch::Run(text, &cancelRunning);
        bool current;
        {
            std::lock_guard lock(mutex);
            current = !stopping && number == newest;
        }
        // An answer overtaken by a newer text is not worth a look.
        if (current && !outcome.cancelled)
            answer(number, outcome);
    }
}
