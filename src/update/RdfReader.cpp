/*
 * Offers rdf:about as the link when RssReader::ReadItem found none in link or guid; without the
 * attribute it stays empty.
 */
#include "update/RdfReader.h"

#include "update/FeedLinkResolver.h"

QString RdfReader::LastResortLink(const pugi::xml_node& item, const pugi::xml_node& outer,
                                  FeedLinkResolver& links) const {
    if (const pugi::xml_attribute about = FeedMarkup::Attribute(item, "about"))
        return links.Resolve(item, FeedMarkup::AttributeText(about), outer);
    return {};
}
