/*
 * Parses the items of a run from slices of the page and passes each to the format reader. Read
 * cuts the run into ranges; ReadChunk joins one range into a UTF-8 fragment and parses it in
 * place. The strings of doc then point into chunk, so chunk must not change until the last
 * ReadItem of the range is done.
 */
#include "update/FeedItemChunks.h"

#include "update/FeedFormatReader.h"
#include "update/FeedMarkup.h"

bool FeedItemChunks::Read(const std::vector<FeedItemSpan>& items, const FeedItemRun& run,
                          const pugi::xml_node& outer) {
    const qsizetype endItem = run.firstItem + run.itemCount;
    for (qsizetype first = run.firstItem; first < endItem;) {
        qsizetype last = first + 1;
        // Measured from the first item's begin, so the text between items counts too: items of
        // 10,000 characters back to back go three to a chunk, as a fourth would make 40,000.
        while (last < endItem && items[size_t(last)].end - items[size_t(first)].begin <= kChunkChars)
            ++last;
        if (!ReadChunk(items, first, last, outer))
            return false;
        first = last;
    }
    return true;
}

bool FeedItemChunks::ReadChunk(const std::vector<FeedItemSpan>& items, qsizetype first, qsizetype last,
                               const pugi::xml_node& outer) {
    chunk.resize(0);
    nameOffsets.clear();
    for (qsizetype k = first; k < last; ++k) {
        const FeedItemSpan& span = items[size_t(k)];
        if (k > first) {
            const qsizetype gap = items[size_t(k - 1)].end;
            chunk += QStringView(page).sliced(gap, span.begin - gap).toUtf8();
        }
        nameOffsets.push_back(chunk.size() + 1);
        chunk += QStringView(page).sliced(span.begin, span.end - span.begin).toUtf8();
    }
    if (!doc.load_buffer_inplace(chunk.data(), size_t(chunk.size()),
                                 FeedMarkup::kParseOptions | pugi::parse_fragment, pugi::encoding_utf8))
        return false;
    const char* const itemName = format.ItemName();
    size_t next = 0;
    for (pugi::xml_node node = doc.first_child(); node; node = node.next_sibling()) {
        if (node.type() == pugi::node_pcdata)
            continue;
        // The name is compared by address, not by text: parsed in place, it still lies in chunk
        // where the scan put it.
        if (next >= nameOffsets.size() || node.type() != pugi::node_element ||
            node.name() != chunk.constData() + nameOffsets[next] || !FeedMarkup::Is(node, itemName))
            return false;
        ++next;
        format.ReadItem(node, outer, links, sink);
    }
    return next == nameOffsets.size();
}
