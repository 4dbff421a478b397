#pragma once
#include <QString>

// A symbol as it goes into a quote request. Ordinary symbols (letters, digits,
// "-", ".", "_", "~") stay byte for byte; every other byte of the symbol's
// Windows-1252 form is written as %XX, and a character outside the code page
// as "%3F" (its "?"). So a symbol from an imported list cannot end the query,
// start a new parameter or cut the request short ("&", "#", "+", a blank).
QString EncodeQuerySymbol(const QString& symbol);

// A typed text as it goes into a query: the same rule over its UTF-8 bytes
// (so "Müller & Söhne" becomes "M%C3%BCller%20%26%20S%C3%B6hne"). Nothing the
// user types can end the value, add a parameter, start a fragment or break
// the request line (CR LF become %0D%0A).
QString EncodeQueryText(const QString& text);
