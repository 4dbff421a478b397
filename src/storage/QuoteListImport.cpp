#include "storage/QuoteListImport.h"

#include "text/TextOps.h"

bool QuoteListImport::Parse(QStringView text, QList<CategoryOrSymbol>& entries) {
    entries.clear();
    const QStringView header(Header);
    if (!text.startsWith(header)) // case-sensitive; a shorter text never matches
        return false;
    // Positions instead of cutting the text from the front, which would copy
    // the rest of a long file for every entry.
    qsizetype at = header.size(); // the header line's break starts the first leading text
    const qsizetype size = text.size();
    for (;;) {
        const qsizetype open = text.indexOf(u'<', at);
        if (open < 0)
            break; // what follows the last entry is ignored
        const QStringView leading = text.sliced(at, open - at);
        at = open + 1;
        while (at < size && TextOps::IsBlank(text[at]))
            ++at;
        const qsizetype close = text.indexOf(u'>', at);
        QStringView key;
        if (close < 0) {
            key = text.sliced(at);
            at = size;
        } else {
            key = text.sliced(at, close - at);
            at = qMin(close + 2, size); // the ">" and the line break after it
        }
        key = TextOps::TrimRight(key);
        if (key == u"-CAT-")
            entries.append({true, leading.toString()});
        else
            entries.append({false, key.toString()});
    }
    return true;
}
