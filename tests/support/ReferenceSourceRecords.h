#pragma once
// The records of a quote source's answer as they were made before the
// one-pass reader: through a QJsonDocument, finished with the figure rules as
// first written. The differential tests compare the program with it.
#include "update/SourceRecords.h"

namespace Reference {
bool JsonRecords(const QuoteSource& source, const QString& text, const QString& askedSymbol,
                 std::vector<SourceRecord>& out, QString& error, QStringList* trace = nullptr);
void FinishRecord(const QuoteSource& source, SourceRecord& record);
QString NormalisedNumber(const QString& text, QChar decimal);
QString ComputedChange(const QString& price, const QString& previousClose);
QString ClockTime(const QString& seconds, const QString& offsetSeconds);
} // namespace Reference
