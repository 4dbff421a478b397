#pragma once
#include <QList>
#include <QString>
#include <QUrl>
#include <pugixml.hpp>

// Links resolved against every xml:base from the root down to the element
// that carries them, and first against the feed's own address. The base is
// worked out once for each chain of xml:base values (every item of a feed
// usually has the same), and plain links are taken as QUrl would write them
// (Links::IsPlainAbsolute) without parsing them.
class FeedLinkResolver {
public:
    explicit FeedLinkResolver(const QString& feedUrl) : feedUrl(feedUrl) {}

    // outer continues the chain of elements above at's document: the
    // element that holds an item read from a document of its own.
    QString Resolve(const pugi::xml_node& at, QString link, const pugi::xml_node& outer);

private:
    struct Base {
        QUrl url;
        QString root; // scheme and authority as QUrl writes them, for links from "/"; empty when unknown
    };

    const Base& BaseFor(const QList<QString>& bases);

    const QString& feedUrl;
    bool made = false;
    QList<QString> lastBases;
    Base last;
};
