#pragma once
// Asking a quote source of a file (sources/NAME.ini) for the securities of
// one choice of service: the requests, several at once (Parallel=), each on
// its own fetcher so that every one keeps its connection alive; the answers
// turned into records and stored.
//
// Locking as in the update runs: the requests are made from a copy of the
// symbols taken under the WatchList's lock; each page's records are stored
// under it; no fetch and no message happens while it is held. The fetchers
// are quiet: what failed is gathered and reported once by the caller.
#include "net/FetchResult.h"
#include "update/QuoteService.h"
#include "update/QuoteSource.h"
#include "update/RunOutcome.h"
#include "update/SourceRecords.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <vector>

class PageScript;
class QuoteHistoryRun;
class WatchList;

struct SourceOutcome {
    bool requested = false;    // at least one request went out
    bool anyPageRead = false;  // at least one of them was answered with a page
    QString internetError;     // the reason of the first internet error ("" when none)
    QList<MissedQuote> failed; // every security whose request failed ("Status 404", "kein Kurs")
    QStringList asked;         // every security it was to ask for, as the list writes them
    QStringList delivered;     // those stored with a price
    // The run status this leaves, given the one before: 1 after an internet
    // error, 0 when a request succeeded, 5 when every one failed with a
    // status, the old one when no request went out.
    int Status(int before) const;
};

// history: gets every stored record, under the WatchList's lock. only, when
// given: just these securities of the choice (as the list writes them), those
// that the source before in the [Services] list did not deliver. Each stored
// entry's figures are marked as the source's.
SourceOutcome RunQuoteSource(const QuoteSource& source, ServiceChoice choice, WatchList* watchList,
                             QuoteHistoryRun& history, const std::atomic<bool>* cancel,
                             const QSet<QString>* only = nullptr);

// The records of one answer page of the source (script or JSON), finished
// by [Convert]. askedSymbol: the symbol of a one-symbol request. trace gets
// the JSON paths or the script's steps when given. False with a reason when
// the answer cannot be read (no JSON).
bool SourcePageRecords(const QuoteSource& source, PageScript& script, const QString& page,
                       const QString& askedSymbol, std::vector<SourceRecord>& out, QString& error,
                       QStringList* trace = nullptr);

// The first record of a page that is about the security (its key is the
// symbol asked for or the list's symbol, case aside) and has a price; nullptr
// for none. The run stores such a record, and names the security as failed
// without one; the check by hand (--source) decides the same way.
const SourceRecord* PricedRecordAbout(const std::vector<SourceRecord>& records, const QString& asked,
                                      const QString& listed);

// One request for one symbol, for checking a source by hand: the address
// asked, the fetch's result and the records. The fetch is quiet.
struct SourceProbe {
    QString address;
    FetchResult result;
    std::vector<SourceRecord> records;
    QString error; // the address or the answer could not be used
    QStringList trace;
};
SourceProbe ProbeQuoteSource(const QuoteSource& source, const QString& requestSymbol, bool trace);

// The message that names the securities whose requests failed, one
// "SYMBOL (reason)" a line.
QString FailedSecuritiesMessage(const QList<MissedQuote>& failed);
