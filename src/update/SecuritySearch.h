#pragma once
// Finding a security by name, ticker, ISIN or WKN through the search source
// that Settings.ini names ([Search] Source=, a file sources/NAME.ini with
// Kind=search): one request with the typed text, the matches in the order
// the service gives them.
#include "update/QuoteSource.h"

#include <QList>
#include <QString>
#include <atomic>

struct SearchMatch {
    QString symbol;   // as the service writes it (the symbol its quote source asks for)
    QString name;     // the first of the name paths that gives one, trimmed
    QString exchange; // the exchange's name as the service shows it
    QString type;     // the kind of security as the service writes it ("EQUITY", "ETF")
    bool operator==(const SearchMatch&) const = default;
};

struct SearchOutcome {
    bool answered = false; // the service answered with a list (maybe empty)
    QList<SearchMatch> matches;
    QString asked;  // the text that went to the service
    QString note;   // how the typed text was asked for, when not as typed (a WKN as ISIN)
    QString error;  // German, when not answered
    int status = 0; // the HTTP status, 0 when none came
    bool cancelled = false;
};

namespace SecuritySearch {

constexpr const char* DefaultSource = "yahoo_search";

// [Search] Source= of Settings.ini, its default when missing; "" when the
// value is empty (no search).
QString ConfiguredSource();

// The typed text is a WKN: six letters and digits that pass the exchange
// rules' WKN test (a base of six characters that reads as a number).
bool IsWkn(const QString& text);
// The ISIN of a German security with that WKN: "DE000", the WKN, the check digit.
QString GermanIsin(const QString& wkn);
// The text that goes to the source for the typed one: trimmed; a WKN as its
// German ISIN when the source asks for that (Wkn=isin), with note saying so.
QString AskedText(const QuoteSource& source, const QString& typed, QString* note = nullptr);

// The matches of an answer: the elements of [Fields] records (or the array
// the answer is), each with a symbol; elements without one (no traded
// security) are left out. False with a German reason when the answer is no
// JSON document or holds no such array.
bool Matches(const QuoteSource& source, const QString& page, QList<SearchMatch>& out, QString& error);

// The kind of security in German ("EQUITY" → "Aktie", "MUTUALFUND" →
// "Fonds"); a kind it does not know stays as it is.
QString GermanType(const QString& type);

// One search with the configured source, or with the given one. A cancel
// flag that turns true ends the request silently (cancelled).
SearchOutcome Run(const QString& typed, const std::atomic<bool>* cancel = nullptr);
SearchOutcome Run(const QuoteSource& source, const QString& typed, const std::atomic<bool>* cancel = nullptr);

} // namespace SecuritySearch
