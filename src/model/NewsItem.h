#pragma once
#include <QString>

// One headline of the news list.
class NewsItem {
public:
    NewsItem() = default;
    NewsItem(QString title, QString link) : link(std::move(link)), title(std::move(title)) {}
    virtual ~NewsItem() = default;

    QString link;
    QString title;
};
