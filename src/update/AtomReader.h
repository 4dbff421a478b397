#pragma once
#include "update/FeedFormatReader.h"

// Atom 1.0: "entry" elements of the feed. The title is text unless its type
// says HTML; the link is the "alternate" one, else the first.
class AtomReader : public FeedFormatReader {
public:
    const char* ItemName() const override { return "entry"; }
    bool ItemsInChannel() const override { return false; }
    void ReadItem(const pugi::xml_node& entry, const pugi::xml_node& outer, FeedLinkResolver& links,
                  FeedItemSink& sink) const override;
};
