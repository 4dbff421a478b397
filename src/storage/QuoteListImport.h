#pragma once
#include <QList>
#include <QString>
#include <utility>

// Quote list files (.tkl): the header "<TKL V1.4>", then entries of a leading
// text, a key in angle brackets and one more character (the line break). The
// key "-CAT-" makes a heading named by the leading text; any other key is a
// symbol. WatchList::ImportQuoteList rests on this.
class QuoteListImport {
public:
    static constexpr char16_t Header[] = u"<TKL V1.4>";

    // The entries of a file's text in order: true and a heading's name, or
    // false and a symbol as written. False when the header is wrong.
    static bool Parse(QStringView text, QList<std::pair<bool, QString>>& entries);
};
