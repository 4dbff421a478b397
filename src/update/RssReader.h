#pragma once
#include "update/FeedFormatReader.h"

// RSS 0.91, 0.92 and 2.0: "item" elements in the channel (or the root). The
// title is HTML; the link is "link", else a "guid" that is a permalink.
class RssReader : public FeedFormatReader {
public:
    const char* ItemName() const override { return "item"; }
    bool ItemsInChannel() const override { return true; }
    void ReadItem(const pugi::xml_node& item, const pugi::xml_node& outer, FeedLinkResolver& links,
                  FeedItemSink& sink) const override;

protected:
    // The first pubDate, dc:date and description of an item.
    static void ReadDetail(const pugi::xml_node& child, pugi::xml_node& pubDate, pugi::xml_node& dcDate,
                           pugi::xml_node& description);

    // The link of an item that has neither a link nor a permalink.
    virtual QString LastResortLink(const pugi::xml_node& item, const pugi::xml_node& outer,
                                   FeedLinkResolver& links) const;
};
