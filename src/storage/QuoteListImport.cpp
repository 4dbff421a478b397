#include "storage/QuoteListImport.h"

#include "model/Message.h"
#include "model/StringTable.h"
#include "model/WatchList.h"
#include "text/TextFile.h"
#include "text/TextOps.h"

#include <QMutexLocker>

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

void WatchList::ImportQuoteList(const QString& path) {
    QString text;
    if (TextFile::ReadAll(path, text) < 0) {
        ShowMessage(LoadText(IDS_IMPORT_NOT_OPENED), MessageIcon::Stop, MessageButtons::Ok);
        return;
    }
    QList<CategoryOrSymbol> found;
    if (!QuoteListImport::Parse(text, found)) {
        ShowMessage(LoadText(IDS_WRONG_LIST_FORMAT), MessageIcon::Stop, MessageButtons::Ok);
        return;
    }
    // Headings are appended every time; a symbol already in the list keeps its place.
    QMutexLocker lock(&mutex);
    AppendLoaded(found);
}
