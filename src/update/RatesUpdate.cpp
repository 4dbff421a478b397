/*
 * Gives a quote run the exchange rates and currencies that its foreign holdings need. Refresh
 * looks under the list's lock at whether a rate is needed, takes in the kept document once per
 * list, and asks the rates source only when those rates are older than LastPublication and no try
 * was made within the hour. File and network work runs between short locked sections, so flags are
 * set before the lock is released and list state is looked at again after it is retaken.
 */
#include "update/RatesUpdate.h"

#include "history/HistoryRecorder.h"
#include "history/PriceHistory.h"
#include "model/Currency.h"
#include "model/DepotValue.h"
#include "model/WatchList.h"
#include "net/HttpFetcher.h"
#include "storage/RatesFile.h"
#include "update/QuoteSource.h"

#include <QMutexLocker>
#include <QTimeZone>

namespace {

// A null pointer means that the run cannot be cancelled.
bool Cancelled(const std::atomic<bool>* cancel) {
    return cancel && cancel->load();
}

// A holding with a price whose currency is not the depot's: only then is a rate needed.
bool NeedsRates(const WatchList& list, const QString& base) {
    // The caller holds the list's lock. The first holding that qualifies settles the answer, and
    // one without a currency asks for no rate.
    for (const QuoteEntry* e : list.entries) {
        if (e->IsCategory() || !e->Stock().quantity)
            continue;
        const QString& currency = e->Quote().currency;
        if (!currency.isEmpty() && Currency::MajorOf(currency) != base)
            return true;
    }
    return false;
}

QString DayText(const QDate& day) {
    return day.toString(QStringLiteral("dd.MM.yyyy"));
}

// Fetches and checks the rates document; false with the German reason.
bool Fetch(HttpFetcher& fetcher, const QuoteSource& source, QByteArray& document, ExchangeRates& rates,
           QString& reason) {
    UrlParts address;
    if (!source.Address({}, address)) {
        reason = address.problem;
        return false;
    }
    // The fetcher is the caller's: both settings are put back right after the request, ahead of
    // every return below, so that the quote requests don't inherit them.
    fetcher.SetQuiet(true);
    fetcher.SetUserAgent(source.userAgent.toUtf8());
    const FetchResult result = fetcher.Fetch(address);
    fetcher.SetUserAgent({});
    fetcher.SetQuiet(false);
    if (!result.PageRead()) {
        reason = result.code == HttpFetcher::StatusError
                     ? QStringLiteral("%1 antwortete mit Status %2").arg(address.server).arg(result.status)
                     : QStringLiteral("%1 nicht erreichbar").arg(address.server);
        return false;
    }
    // The same bytes are parsed here and saved by Refresh, so the kept file holds what was
    // checked.
    document = result.text.toUtf8();
    return RatesFile::Parse(document, rates, reason);
}

} // namespace

namespace RatesUpdate {

// The flag is set before the file is read, so a second caller returns at once and a failed read is
// not repeated for this list.
void LoadKeptCurrencies(WatchList& watchList) {
    {
        QMutexLocker lock(&watchList.Mutex());
        if (watchList.currenciesLoaded)
            return;
        watchList.currenciesLoaded = true;
    }
    // Read without the lock: a file that cannot be read leaves the entries as they are.
    QHash<QString, QString> kept;
    if (!PriceHistory(HistoryRecorder::HistoryPath()).ReadCurrencies(kept) || kept.isEmpty())
        return;
    // The list may have changed while the lock was free, so the entries are walked afresh and
    // matched by symbol; one that has a currency by now keeps it.
    QMutexLocker lock(&watchList.Mutex());
    for (QuoteEntry* e : watchList.entries) {
        if (e->IsCategory() || !e->Quote().currency.isEmpty())
            continue;
        const auto it = kept.constFind(e->symbol);
        if (it != kept.cend() && !it->isEmpty())
            e->EditQuote().currency = *it;
    }
}

// The hour and the weekday are judged in Frankfurt time, whatever zone now is in. Monday 10:00
// there steps back to Sunday and then over the weekend to Friday; Monday 16:00 gives Monday
// itself.
QDate LastPublication(const QDateTime& now) {
    const QDateTime frankfurt = now.toTimeZone(QTimeZone("Europe/Berlin"));
    QDate day = frankfurt.date();
    if (frankfurt.time() < QTime(16, 0))
        day = day.addDays(-1);
    while (day.dayOfWeek() > 5)
        day = day.addDays(-1);
    return day;
}

QString Refresh(WatchList& watchList, HttpFetcher& fetcher, const std::atomic<bool>* cancel,
                const QDateTime& now) {
    const QString base = RatesFile::BaseCurrency();
    bool load;
    {
        QMutexLocker lock(&watchList.Mutex());
        if (!NeedsRates(watchList, base))
            return {};
        // Read and set under one lock, so a single run loads the kept file.
        load = !watchList.ratesLoaded;
        watchList.ratesLoaded = true;
    }
    const QString sourceName = RatesFile::RatesSource();
    QuoteSource source;
    QString error;
    // A source that cannot be used does not end the run here: the kept rates are still wanted, and
    // error becomes the reason given at the end.
    const bool sourceRead = QuoteSource::Load(sourceName, source, error, QuoteSource::Kind::Rates);
    if (load) {
        ExchangeRates kept;
        if (RatesFile::Load(kept)) {
            kept.source = sourceName;
            kept.sourceName = sourceRead ? source.name : sourceName;
            QMutexLocker lock(&watchList.Mutex());
            // Rates that reached the list while the file was being read win over the file's.
            if (watchList.rates.IsEmpty())
                watchList.rates = kept;
        }
    }
    ExchangeRates current;
    {
        QMutexLocker lock(&watchList.Mutex());
        current = watchList.rates;
        // Friday's rates stay fresh on Monday until 16:00 in Frankfurt, when LastPublication moves
        // on to Monday.
        const bool fresh = !current.IsEmpty() && current.day >= LastPublication(now);
        const bool triedLately = watchList.ratesTried.isValid() && watchList.ratesTried.secsTo(now) < 3600;
        if (fresh || triedLately)
            return {};
        // Noted before the request, so a failed or cancelled try also holds off the next: 3599
        // seconds later is still too early, 3600 is enough.
        watchList.ratesTried = now;
    }
    QByteArray document;
    ExchangeRates fetched;
    QString reason = error;
    if (sourceRead && Fetch(fetcher, source, document, fetched, reason)) {
        // A cancelled run leaves both the kept file and the list's rates untouched.
        if (Cancelled(cancel))
            return {};
        fetched.source = sourceName;
        fetched.sourceName = source.name;
        QString saveProblem;
        // The new rates take effect in the list whatever Save reports; its problem text becomes
        // the run's note.
        RatesFile::Save(document, saveProblem);
        QMutexLocker lock(&watchList.Mutex());
        watchList.rates = fetched;
        return saveProblem;
    }
    if (Cancelled(cancel))
        return {};
    // The reason goes into brackets in the middle of a sentence, so its closing full stop is
    // dropped.
    if (reason.endsWith(QLatin1Char('.')))
        reason.chop(1);
    const QString kept = current.IsEmpty()
                             ? QStringLiteral("es gibt keine anderen.")
                             : QStringLiteral("es gelten die vom %1.").arg(DayText(current.day));
    return QStringLiteral("Die Wechselkurse wurden nicht erneuert (%1); %2").arg(reason, kept);
}

// The totals serve only to collect what could not be converted; the sum itself is not used. One
// lock covers the whole walk, so prices, currencies and rates belong together.
QStringList MissingRateNotes(WatchList& watchList) {
    const QString base = RatesFile::BaseCurrency();
    DepotValue::Totals totals;
    QMutexLocker lock(&watchList.Mutex());
    for (const QuoteEntry* e : watchList.entries)
        if (!e->IsCategory() && e->Stock().quantity)
            totals.Add(e->symbol, DepotValue::Of(e->Stock(), e->Quote().price, e->Quote().currency,
                                                 watchList.rates, base));
    return DepotValue::MissingRateNotes(totals);
}

} // namespace RatesUpdate
