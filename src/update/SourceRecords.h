#pragma once
// From the answer of a quote source to records as the list shows them: the
// figures of a JSON document found by their paths, and the conversions every
// source can ask for ([Convert]: a time in seconds since 1970, a change
// computed from the price and the previous close, numbers with a decimal
// point and no thousands separator).
#include "script/PageScript.h"
#include "update/QuoteSource.h"

#include <QString>
#include <QStringList>
#include <array>
#include <vector>

struct SourceRecord {
    QString key; // the symbol the record is about, as the source writes it
    std::array<QString, SlotCount> slots;
    QString timeOffset; // seconds east of UTC of the exchange's clock, "" when unknown
    QString currency;   // the currency of the figures as the source gives it, "" when unknown
};

// The records of a JSON answer: one for the whole document, or one for every
// element of the array at [Fields] records. A figure whose paths all miss
// stays empty; so does a number figure whose value is no number (see the
// README: a JSON number, or a text that reads as one decimal number), or a
// price that is not above 0, or money beyond 10^12; a record without a key is about the symbol asked for
// (when the request asked for one). trace, when given, gets one line per path tried: "figure path: value" or
// "figure path: fehlt". False with a German reason when the text is no JSON document.
//
// Without a trace the answer is read in one pass (JsonFigureReader), and
// through a QJsonDocument only when that pass is not sure of it.
bool JsonRecords(const QuoteSource& source, const QString& text, const QString& askedSymbol,
                 std::vector<SourceRecord>& out, QString& error, QStringList* trace = nullptr);
// The same through a QJsonDocument always.
bool JsonRecordsOfDocument(const QuoteSource& source, const QString& text, const QString& askedSymbol,
                           std::vector<SourceRecord>& out, QString& error, QStringList* trace = nullptr);

// The value at a dotted path ("chart.result.0.meta.symbol": object keys and
// array positions) as text; false when there is none (or it is null, an
// object or an array). Texts are trimmed; numbers are written with a decimal
// point, as short as they are exact.
bool JsonValueAt(const class QJsonValue& root, const QString& path, QString& value);
// The value at a dotted path itself (undefined when the path misses).
QJsonValue JsonAt(const QJsonValue& root, const QString& path);

// The conversions of [Convert], and the number rules, applied to a record.
// A money figure or time longer than 20 characters, and an epoch time that
// cannot be, are left empty.
void FinishRecord(const QuoteSource& source, SourceRecord& record);

// The figure rules on their own (for the tests and the trace).
// "1.234,56" with decimal "," or "1,234.56" with "." gives "1234.56", at least
// two decimals ("12" gives "12.00"); a text that is no number stays as it is.
QString NormalisedNumber(const QString& text, QChar decimal);
// price minus previous close, with its sign ("+0.40", "-1.25", "0.00"), as
// many decimals as the more precise of the two, at least two; "" when either
// is no number.
QString ComputedChange(const QString& price, const QString& previousClose);
// seconds since 1970 as "HH:MM" of the clock offsetSeconds east of UTC, or of
// the local clock when offset is ""; "" when seconds is no number or lies
// before 1970 or more than ten years ahead.
QString ClockTime(const QString& seconds, const QString& offsetSeconds);
