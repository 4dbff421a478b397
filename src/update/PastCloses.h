#pragma once
// The closes of past days of one security, from the quote source that serves
// it in [Services] when that source's file has a [History] section: one
// request, the answer's arrays of times and closes read by their paths.
#include "history/HistoryPoint.h"
#include "update/QuoteSource.h"

#include <QList>
#include <QString>
#include <atomic>

struct PastCloses {
    bool answered = false;      // the source answered with at least one bar
    QList<HistoryPoint> closes; // in the answer's order; null closes left out
    QString address;            // the request ("" when none went out)
    QString error;              // German, when not answered
};

// The closes of the JSON answer text by the source's [History] paths.
// False with a German reason when the text holds no bars.
bool ReadPastCloses(const QuoteSource& source, const QString& text, QList<HistoryPoint>& closes,
                    QString& error);

// The source that [Services] names for the security, when it gives past
// closes; false with the German reason (none set, a built-in service, no
// [History] in its file).
bool PastClosesSource(const QString& symbol, QuoteSource& source, QString& error);

// Asks the source of the security (symbol as the list writes it). The fetch
// is quiet: the reason comes back in error. cancel stops it.
PastCloses FetchPastCloses(const QString& symbol, const std::atomic<bool>* cancel = nullptr);
