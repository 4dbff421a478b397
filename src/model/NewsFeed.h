#pragma once
#include <QList>
#include <QString>

// A feed of the news list besides the news source: an entry of Nachrichten.opml.
struct NewsFeed {
    QString name;   // the outline's text
    QString url;    // its xmlUrl
    QString folder; // the outlines around it, "Wirtschaft/Börse"; empty at the top
    bool operator==(const NewsFeed&) const = default;
};

using NewsFeedList = QList<NewsFeed>;
