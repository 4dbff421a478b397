/*
 * Chooses the format reader by the root element's local name and passes finished items on to the
 * sink. The readers are static objects shared by all callers, who must not delete them.
 */
#include "update/FeedFormatReader.h"

#include "update/AtomReader.h"
#include "update/RdfReader.h"
#include "update/RssReader.h"

const FeedFormatReader* FeedFormatReader::ForRoot(const pugi::xml_node& root) {
    static const AtomReader atom;
    static const RdfReader rdf;
    static const RssReader rss;
    if (FeedMarkup::Is(root, "feed"))
        return &atom;
    if (FeedMarkup::Is(root, "RDF"))
        return &rdf;
    if (FeedMarkup::Is(root, "rss"))
        return &rss;
    return nullptr;
}

void FeedFormatReader::Add(FeedItemSink& sink, FeedItem&& item) {
    if (item.title.isEmpty())
        item.title = FeedMarkup::CollapseBlanks(item.link);
    // Still empty means that the link gave no text either.
    if (item.title.isEmpty())
        return;
    sink.Add(std::move(item));
}
