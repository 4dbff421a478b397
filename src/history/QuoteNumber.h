#pragma once
#include <QStringView>

// Reads the figures of a quote as numbers. The services write them in their
// own way: German pages "1.234,56" and "+0,50", the US file "1234.56" and
// "-0.12"; anything else ("N/A", "", "1,2%") is no number.
namespace QuoteNumber {

// The value, or NaN when the text is not a plain number: blanks around
// it, an optional sign (+, -, U+2212), digits with at most one decimal
// separator and thousands groups of three. With both "." and "," the
// later one is the decimal separator; a single one of them alone is the
// decimal separator too ("12,5" and "12.5"); one that occurs more than
// once only groups ("1.234.567").
double Read(QStringView text);

} // namespace QuoteNumber
