#pragma once
#include "model/CategoryOrSymbol.h"

#include <QList>
#include <QString>

// Quote list files (.tkl): the header "<TKL V1.4>", then entries of a leading
// text, a key in angle brackets and one more character (the line break). The
// key "-CAT-" makes a heading named by the leading text; any other key is a
// symbol. ConfigFile::ImportQuoteList rests on this.
namespace QuoteListImport {

inline constexpr char16_t Header[] = u"<TKL V1.4>";

// The entries of a file's text in order: headings with their names,
// securities with their symbols as written. False when the header is wrong.
bool Parse(QStringView text, QList<CategoryOrSymbol>& entries);

} // namespace QuoteListImport
