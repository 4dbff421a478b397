#pragma once
// Runs the searches of a search field on a thread of its own, so that the
// window goes on while the service answers. Only the newest text counts: a
// new one cancels the request still running (it ends within about a second,
// silently) and is asked as soon as that one is gone; a text asked while an
// older one waits replaces it. Every answer carries the number of its text,
// so the receiver can drop what is no longer the newest.
#include "update/SecuritySearch.h"

#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class SearchWorker {
public:
    // Called on the worker's thread with the number Ask returned.
    using Answer = std::function<void(quint64 number, const SearchOutcome& outcome)>;

    explicit SearchWorker(Answer answer);
    // Cancels what runs and waits for the thread (about a second at most).
    ~SearchWorker();
    SearchWorker(const SearchWorker&) = delete;
    SearchWorker& operator=(const SearchWorker&) = delete;

    // Asks for the text; returns its number, higher than every earlier one.
    quint64 Ask(const QString& text);
    // Drops the waiting text and cancels the running request; nothing more is
    // answered until the next Ask.
    quint64 Cancel();

private:
    void Loop();

    Answer answer;
    std::mutex mutex;
    std::condition_variable wake;
    QString waiting; // the next text, when hasWaiting
    bool hasWaiting = false;
    bool stopping = false;
    quint64 newest = 0; // the number of the newest text asked
    std::atomic<bool> cancelRunning{false};
    std::thread thread; // last: starts when everything above stands
};
