#pragma once
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringView>

// One headline read from a feed.
struct FeedHeadline {
    QString title;
    QString link;
    bool operator==(const FeedHeadline&) const = default;
};

// One item of a feed with what the news list shows beside its headline.
struct FeedItem {
    QString title;
    QString link;
    QDateTime time;  // in UTC; invalid when the item gives none that can be read
    QString summary; // plain text, at most FeedReader::SummaryLength characters
};

// Reads the headlines of an RSS (0.91, 0.92, 2.0), RSS 1.0 (RDF) or Atom 1.0
// feed, in document order. Elements are recognised by their local names, so
// any namespace prefix works ("rdf:RDF", "atom:feed").
//
// Titles: the element's whole text, CDATA and references resolved, named
// entities of HTML 4 included (an RSS 0.91 feed uses those of its DTD without
// declaring them). RSS titles and Atom titles of type "html" are HTML: their
// tags are removed and their references decoded once more. White space is
// collapsed to single blanks and trimmed. Links: RSS "link", else a "guid"
// that is a permalink (else, in RDF, the item's rdf:about); Atom the
// "alternate" link, else the first. Relative links are resolved against
// xml:base and the feed's own address. An item without a title is headed by
// its link; one with neither is left out.
namespace FeedReader {

// True when the first element of the page (after an XML declaration,
// comments, processing instructions and a document type) is named rss,
// RDF or feed, with or without a prefix.
bool LooksLikeFeed(QStringView page);

// Fills headlines (cleared first). False when the page is not well-formed
// or not a feed; error then holds a short German description with the line.
bool Read(const QString& page, const QString& feedUrl, QList<FeedHeadline>& headlines,
          QString* error = nullptr);

// The same with each item's time and summary. Times: RSS pubDate (RFC 822,
// any zone), else dc:date; Atom published, else updated (RFC 3339). Summary:
// RSS description, Atom summary (else content), as plain text: tags and
// the contents of script and style elements dropped, references decoded,
// white space collapsed, cut to SummaryLength characters (the last one then
// an ellipsis).
bool ReadItems(const QString& page, const QString& feedUrl, QList<FeedItem>& items, QString* error = nullptr);

constexpr qsizetype SummaryLength = 600;

// The feed's own title (the channel's, or the Atom feed's), as plain text;
// empty when the page is no feed or names none.
QString Title(const QString& page);

// The message shown when a feed cannot be read, and the status line then.
QString ReadFailedMessage(const QString& feedUrl, const QString& error);
QString ReadFailedStatus();

} // namespace FeedReader
