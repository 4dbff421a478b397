#pragma once
#include <QDateTime>
#include <QString>

// One headline of the news list.
class NewsItem {
public:
    NewsItem() = default;
    NewsItem(QString title, QString link) : link(std::move(link)), title(std::move(title)) {}
    virtual ~NewsItem() = default;

    QString link;
    QString title;

    // Filled by a news run over several sources (the news source and the
    // feeds of Nachrichten.opml); a run of the news source alone leaves them
    // as they are here.
    QDateTime time;  // in UTC; invalid when the item has none
    QString source;  // the name of the news source or of the feed
    QString summary; // plain text
    // Position among the news source's own headlines, -1 for a feed's item.
    int newsSourceIndex = -1;
};
