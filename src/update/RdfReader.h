#pragma once
#include "update/RssReader.h"

// RSS 1.0 (RDF): items as in RSS, beside the channel or in it; an item
// without a link or permalink is known by its rdf:about.
class RdfReader : public RssReader {
protected:
    QString LastResortLink(const pugi::xml_node& item, const pugi::xml_node& outer,
                           FeedLinkResolver& links) const override;
};
