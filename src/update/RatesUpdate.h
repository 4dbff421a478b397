#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <atomic>

class HttpFetcher;
class WatchList;

// The exchange rates of a quote run, on its worker thread: the list's rates
// come from the kept file (Wechselkurse.xml) at first, and anew from the rates
// source ([Currency] Rates= of Settings.ini) when the kept ones are older than
// the last publication, at most once an hour. A failed or unusable answer
// changes nothing: the kept rates stay, and the run says of which day they are.
namespace RatesUpdate {

// The day of the last publication at that moment: the rates come out on
// working days (Monday to Friday) around 16:00 in Frankfurt.
QDate LastPublication(const QDateTime& now);

// Once per list, before its first quotes: each security without a currency
// gets the one the history kept from an earlier session, so that a source
// naming none does not make a dollar share count in euros. Takes the lock.
void LoadKeptCurrencies(WatchList& watchList);

// Brings the list's rates up to date when a holding needs a rate (a
// currency other than the depot's). Takes the list's lock itself, never
// across the fetch. Returns what the run tells of the rates, "" when all is well.
QString Refresh(WatchList& watchList, HttpFetcher& fetcher, const std::atomic<bool>* cancel,
                const QDateTime& now = QDateTime::currentDateTimeUtc());

// The run's sentences about holdings left out of the depot's value (no rate,
// no currency), under the list's lock.
QStringList MissingRateNotes(WatchList& watchList);

} // namespace RatesUpdate
