#pragma once
#include "model/PriceAlert.h" // FiredAlert

#include <QList>
#include <QString>
#include <QStringList>

// A security whose figures did not come in a quote run, and why (a short
// reason such as "Status 404" or a sentence of the service).
struct MissedQuote {
    QString symbol;
    QString reason;
};

// How an update run ended, as its callers need it: what happened as a value
// to look at, the texts to show beside it. The run fills status, statusText,
// requested, pageRead and missed; UpdateSession adds what it gathers around
// the run (alerts, the history's note, the quiet messages, the tab and the
// trigger).
struct RunOutcome {
    enum class Status {
        Finished,        // every service asked, at least one answer read (or nothing to ask)
        NoConnection,    // an internet error (no connection, a time-out)
        HttpStatusError, // every request was answered with an HTTP status other than 200
        Unreadable,      // the news page came but could not be read as a feed
        Cancelled,       // stopped before its end: nothing more was written
    };
    Status status = Status::Finished;
    QString statusText;     // the status line the run left ("Update beendet." ...)
    bool requested = false; // at least one request went out
    bool pageRead = false;  // at least one page came back
    QList<MissedQuote> missed;
    QList<FiredAlert> alerts;
    QString historyNote; // what went wrong with the price history, "" when nothing
    // Of the exchange rates and the depot's value: a rates fetch that failed
    // (and which day's rates count instead), each currency without a rate
    // with the holdings left out of the sum. Said once per run.
    QStringList currencyNotes;
    QStringList quietMessages; // what an automatic run would have shown in boxes
    int tab = 0;               // 0 the quotes, 1 the news
    bool automatic = false;    // started by the schedule, not by the user
    // False for a bare notice that no run of the session was waiting for
    // (the list is only to be shown again): missed and pageRead say nothing.
    bool runEnded = true;

    // A run that asked and did not end well.
    bool Failed() const { return requested && status != Status::Finished; }
    // The status line says that there was no connection: the automatic
    // update waits longer before the next round.
    bool NoConnectionShown() const {
        return status == Status::NoConnection || status == Status::HttpStatusError;
    }
};
