#pragma once
#include "model/ExchangeRates.h"

#include <QByteArray>
#include <QString>

// The exchange rates as the European Central Bank publishes them daily
// (eurofxref-daily.xml): an envelope holding <Cube time='YYYY-MM-DD'> with one
// <Cube currency='USD' rate='1.0163'/> per currency, 1 EUR = rate units. The
// last good answer is kept as it came in Wechselkurse.xml in the program
// directory, replaced atomically, and read again at the next start.
namespace RatesFile {

// The rates of a document. False, with the German reason, for anything that
// is not such a document (HTML, garbage, no day, no rate) or holds a rate that
// is no number above 0: one bad rate refuses the whole answer.
bool Parse(const QByteArray& document, ExchangeRates& out, QString& reason);

QString Path(); // program directory + "Wechselkurse.xml"
// The kept rates; false when there is no such file or it cannot be used.
bool Load(ExchangeRates& out);
// Keeps the document (already parsed) as Wechselkurse.xml. False with the
// German reason when it could not be written; the former file stays.
bool Save(const QByteArray& document, QString& reason);

// Settings.ini [Currency]: Base= the depot's currency (default EUR), Rates=
// the rates source, a file sources/NAME.ini (default ecb).
QString BaseCurrency();
QString RatesSource();

} // namespace RatesFile
