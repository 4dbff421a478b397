#pragma once
#include "update/FeedItemScanner.h"
#include "update/FeedItemSink.h"
#include "update/FeedReader.h"

#include <QByteArray>
#include <QList>
#include <pugixml.hpp>
#include <vector>

class FeedFormatReader;
class FeedLinkResolver;

// The items of a run, read a chunk of consecutive items at a time: a
// document of its own (a fragment: several elements and the text between
// them), about kChunkChars characters or one item if it is longer. Each
// element of the chunk must be an item the scan found, where it found it.
class FeedItemChunks {
public:
    FeedItemChunks(const QString& page, const FeedFormatReader& format, FeedLinkResolver& links,
                   FeedItemSink& sink)
        : page(page), format(format), links(links), sink(sink) {}

    // False when a chunk is not well-formed or does not agree with the scan.
    bool Read(const std::vector<FeedItemSpan>& items, const FeedItemRun& run, const pugi::xml_node& outer);

private:
    static constexpr qsizetype kChunkChars = 32 * 1024;

    bool ReadChunk(const std::vector<FeedItemSpan>& items, qsizetype first, qsizetype last,
                   const pugi::xml_node& outer);

    const QString& page;
    const FeedFormatReader& format;
    FeedLinkResolver& links;
    FeedItemSink& sink;
    QByteArray chunk;
    std::vector<qsizetype> nameOffsets;
    pugi::xml_document doc;
};
