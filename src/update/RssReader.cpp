#include "update/RssReader.h"

#include "update/FeedLinkResolver.h"

using namespace FeedMarkup;

void RssReader::ReadItem(const pugi::xml_node& item, const pugi::xml_node& outer, FeedLinkResolver& links,
                         QList<FeedHeadline>& headlines) const {
    QString title;
    bool haveTitle = false;
    QString link;
    QString guid;
    for (pugi::xml_node child = item.first_child(); child; child = child.next_sibling()) {
        if (!haveTitle && Is(child, "title")) {
            title = CollapseBlanks(HtmlToText(WholeText(child)));
            haveTitle = true;
        } else if (link.isEmpty() && Is(child, "link")) {
            // An atom:link beside the RSS link has no text and is passed over.
            link = links.Resolve(child, WholeText(child), outer);
        } else if (guid.isEmpty() && Is(child, "guid")) {
            const pugi::xml_attribute permaLink = Attribute(child, "isPermaLink");
            if (!permaLink || AttributeText(permaLink).trimmed().compare(u"false", Qt::CaseInsensitive) != 0)
                guid = links.Resolve(child, WholeText(child), outer);
        }
    }
    if (link.isEmpty())
        link = guid;
    if (link.isEmpty())
        link = LastResortLink(item, outer, links);
    AddHeadline(headlines, std::move(title), std::move(link));
}

QString RssReader::LastResortLink(const pugi::xml_node&, const pugi::xml_node&, FeedLinkResolver&) const {
    return {};
}
