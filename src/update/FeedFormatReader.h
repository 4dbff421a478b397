#pragma once
#include "update/FeedItemSink.h"
#include "update/FeedMarkup.h"
#include "update/FeedReader.h"

#include <QList>
#include <pugixml.hpp>

class FeedLinkResolver;

// What a feed's format decides: which elements are its items and how one of
// them becomes a headline. One subclass per format (RssReader, RdfReader,
// AtomReader); FeedReader decides how much of the page is parsed at once.
class FeedFormatReader {
public:
    virtual ~FeedFormatReader() = default;

    // The reader of the feed whose root element this is (by its local name:
    // rss, RDF or feed); nullptr for any other element.
    static const FeedFormatReader* ForRoot(const pugi::xml_node& root);

    // The local name of the elements that become headlines.
    virtual const char* ItemName() const = 0;

    // True when items also stand in the root's "channel" children.
    virtual bool ItemsInChannel() const = 0;

    // Adds one item to sink, unless it has neither title nor link. outer
    // continues the chain of elements above the item's document (see
    // FeedLinkResolver).
    virtual void ReadItem(const pugi::xml_node& item, const pugi::xml_node& outer, FeedLinkResolver& links,
                          FeedItemSink& sink) const = 0;

    // Calls read(item) for every item below root in document order and stops
    // at the first that returns false. Only items and entries become
    // headlines: the channel's or feed's own title, links and image are never
    // looked at.
    template <class Read> bool ForEachItem(const pugi::xml_node& root, Read read) const {
        const char* const item = ItemName();
        const bool inChannel = ItemsInChannel();
        for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
            if (FeedMarkup::Is(child, item)) {
                if (!read(child))
                    return false;
            } else if (inChannel && FeedMarkup::Is(child, "channel")) {
                for (pugi::xml_node inner = child.first_child(); inner; inner = inner.next_sibling()) {
                    if (FeedMarkup::Is(inner, item) && !read(inner))
                        return false;
                }
            }
        }
        return true;
    }

protected:
    // An item without a title is headed by its link; one with neither is left out.
    static void Add(FeedItemSink& sink, FeedItem&& item);
};
