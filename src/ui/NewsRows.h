#pragma once
#include "QuoteColumn.h"
#include "QuoteListModel.h"
#include "storage/NewsReadState.h"

#include <QList>
#include <QString>

class NewsItem;
class WatchList;

// The News tab when a news run merged feeds besides the news source: the
// headline column of the news source's name, then "Zeit" and "Quelle"; unread
// headlines bold, read ones normal (NewsReadState, kept across restarts); the
// details below the list with the item's time, source and summary. A list of
// the news source alone (no item names its source) is shown as it always was.
class NewsRows {
public:
    NewsRows();

    // The caller holds the list's lock.
    static bool Merged(const WatchList& watchList);
    static QList<QuoteColumn> Columns(const QString& heading, bool merged);
    // The rows of the tab; the caller holds the list's lock.
    QList<QuoteListModel::Row> Rows(const WatchList& watchList, bool merged) const;
    // The text below the list for an item: its headline, and for a merged
    // list its time, source and summary (plain text, shown as such).
    static QString DetailText(const NewsItem& item, bool merged);
    // The local time as the column shows it; "" for none.
    static QString TimeText(const QDateTime& utc);

    // Marks the items at those positions read (all of them for an empty
    // list and all set); takes the list's lock itself. False with a message
    // in error when the file could not be written.
    bool MarkRead(WatchList& watchList, const QList<int>& entries, bool all, QString& error);

private:
    NewsReadState readState;
};
