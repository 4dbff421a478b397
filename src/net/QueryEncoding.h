#pragma once
#include <QString>

// A symbol as it goes into a quote request. Ordinary symbols (letters, digits,
// "-", ".", "_", "~") stay byte for byte; every other byte of the symbol's
// Windows-1252 form is written as %XX, and a character outside the code page
// as "%3F" (its "?"). So a symbol from an imported list cannot end the query,
// start a new parameter or cut the request short ("&", "#", "+", a blank).
QString EncodeQuerySymbol(const QString& symbol);
