/*
 * Turns one RSS item into a FeedItem in a single pass over its children. Title, link and guid are
 * read on the way, while the nodes for time and summary are only remembered and converted after
 * the loop. The finished item goes to the sink through Add.
 */
#include "update/RssReader.h"

#include "update/FeedLinkResolver.h"
#include "update/FeedTime.h"

using namespace FeedMarkup;

void RssReader::ReadItem(const pugi::xml_node& item, const pugi::xml_node& outer, FeedLinkResolver& links,
                         FeedItemSink& sink) const {
    // A sink that wants no details spares the item its date and summary work.
    const bool details = sink.WantsDetails();
    QString title;
    bool haveTitle = false;
    QString link;
    QString guid;
    pugi::xml_node pubDate, dcDate, description;
    for (pugi::xml_node child = item.first_child(); child; child = child.next_sibling()) {
        // The first title counts even when it is empty, hence the flag; link and guid are tried
        // again as long as they are empty.
        if (!haveTitle && Is(child, "title")) {
            title = CollapseBlanks(HtmlToText(WholeText(child)));
            haveTitle = true;
        } else if (link.isEmpty() && Is(child, "link")) {
            // An atom:link beside the RSS link has no text and is passed over.
            link = links.Resolve(child, WholeText(child), outer);
        } else if (guid.isEmpty() && Is(child, "guid")) {
            // A guid without the attribute counts as a permalink; only "false", in any case and
            // with blanks around it, rules it out.
            const pugi::xml_attribute permaLink = Attribute(child, "isPermaLink");
            if (!permaLink || AttributeText(permaLink).trimmed().compare(u"false", Qt::CaseInsensitive) != 0)
                guid = links.Resolve(child, WholeText(child), outer);
        } else if (details) {
            ReadDetail(child, pubDate, dcDate, description);
        }
    }
    // The guid waits until here because a link may follow it in the item, and the link takes
    // precedence.
    if (link.isEmpty())
        link = guid;
    if (link.isEmpty())
        link = LastResortLink(item, outer, links);
    FeedItem read{std::move(title), std::move(link), {}, {}};
    if (details) {
        // A pubDate that is missing or cannot be read gives way to dc:date; if that fails too, the
        // time stays invalid.
        read.time = pubDate ? FeedTime::FromRfc822(WholeText(pubDate)) : QDateTime();
        if (!read.time.isValid() && dcDate)
            read.time = FeedTime::FromRfc3339(WholeText(dcDate));
        if (description)
            read.summary = SummaryText(WholeText(description));
    }
    Add(sink, std::move(read));
}

void RssReader::ReadDetail(const pugi::xml_node& child, pugi::xml_node& pubDate, pugi::xml_node& dcDate,
                           pugi::xml_node& description) {
    if (!pubDate && Is(child, "pubDate"))
        pubDate = child;
    else if (!dcDate && Is(child, "date"))
        dcDate = child;
    else if (!description && Is(child, "description"))
        description = child;
}

QString RssReader::LastResortLink(const pugi::xml_node&, const pugi::xml_node&, FeedLinkResolver&) const {
    return {};
}
