/*
 * Turns the watch list's news items into the columns, rows and detail text of the News tab. The
 * merged flag, worked out by Merged, has to be the same for Columns and Rows, since it decides
 * whether a row has one text or three. Read state is looked up by an item's link, not its
 * position.
 */
#include "NewsRows.h"

#include "model/WatchList.h"

#include <QHash>
#include <QMutexLocker>
#include <algorithm>

NewsRows::NewsRows() {
    readState.Load();
}

bool NewsRows::Merged(const WatchList& watchList) {
    return std::any_of(watchList.newsItems.begin(), watchList.newsItems.end(),
                       [](const NewsItem* n) { return !n->source.isEmpty(); });
}

QList<QuoteColumn> NewsRows::Columns(const QString& heading, bool merged) {
    QList<QuoteColumn> columns{QuoteColumns::Headline(heading)};
    if (merged) {
        QuoteColumn time;
        time.id = QStringLiteral("newsTime");
        time.header = QStringLiteral("Zeit");
        time.startWidth = 80;
        QuoteColumn source;
        source.id = QStringLiteral("newsSource");
        source.header = QStringLiteral("Quelle");
        source.startWidth = 80;
        // The same order as the texts in Rows: title, time, source.
        columns << time << source;
    }
    return columns;
}

namespace {

// Local times of many items: the zone's offset looked up once per quarter of
// an hour (its changes fall on those), not once per item, which cost more
// than all the rest of filling a long list.
class LocalTimes {
public:
    QString Text(const QDateTime& utc) {
        if (!utc.isValid())
            return {};
        const qint64 seconds = utc.toSecsSinceEpoch();
        // Seconds 1000 and 1700 both give quarter 1, so the second item reuses the first one's
        // offset.
        const qint64 quarter = seconds / 900;
        auto it = offsets.constFind(quarter);
        if (it == offsets.cend())
            it = offsets.insert(quarter, utc.toLocalTime().offsetFromUtc());
        // The offset is added to the seconds and the sum is formatted as UTC, which avoids another
        // zone lookup: 10:07 UTC with offset 7200 reads 12:07.
        const QDateTime local = QDateTime::fromSecsSinceEpoch(seconds + *it, Qt::UTC);
        // Today's items by their time alone, older ones with their date.
        if (local.date() == today)
            return local.toString(QStringLiteral("HH:mm"));
        return local.toString(QStringLiteral("dd.MM.yy HH:mm"));
    }

private:
    // Fixed for the object's life, so one fill judges all its rows by the same day; Rows makes a
    // new object each time.
    const QDate today = QDate::currentDate();
    QHash<qint64, int> offsets;
};

} // namespace

QString NewsRows::TimeText(const QDateTime& utc) {
    return LocalTimes().Text(utc);
}

QList<QuoteListModel::Row> NewsRows::Rows(const WatchList& watchList, bool merged) const {
    QList<QuoteListModel::Row> rows(watchList.newsItems.size());
    LocalTimes times;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const NewsItem* n = watchList.newsItems[i];
        QuoteListModel::Row& row = rows[i];
        // The position in newsItems, the numbering MarkRead expects in entries.
        row.entry = int(i);
        row.image = 1;
        if (merged) {
            row.texts = QStringList{n->title, times.Text(n->time), n->source};
            row.bold = !readState.IsRead(n->link);
        } else {
            row.texts = QStringList{n->title};
        }
    }
    return rows;
}

QString NewsRows::DetailText(const NewsItem& item, bool merged) {
    if (!merged)
        return item.title;
    QString text = item.title + u'\n';
    QStringList about;
    if (item.time.isValid())
        about.append(item.time.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm")));
    if (!item.source.isEmpty())
        about.append(item.source);
    text += about.join(QStringLiteral(" · "));
    if (!item.summary.isEmpty())
        text += QStringLiteral("\n\n") + item.summary;
    return text;
}

// Collects the links under the lock and releases it before the read state is updated, so the list
// is not blocked meanwhile. Positions beyond the end of the list match nothing and are ignored.
bool NewsRows::MarkRead(WatchList& watchList, const QList<int>& entries, bool all, QString& error) {
    QStringList links;
    {
        QMutexLocker lock(&watchList.Mutex());
        for (qsizetype i = 0; i < watchList.newsItems.size(); ++i)
            if (all || entries.contains(int(i)))
                links.append(watchList.newsItems[i]->link);
    }
    return readState.MarkRead(links, error);
}
