// Feeds of any shape must end in a result: no crash, no hang, and headlines
// that keep the reader's promises (a title, collapsed and trimmed).
#include "update/FeedReader.h"

#include <QString>
#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte chooses where the rest goes: a whole page, or the inside
    // of an RSS item or Atom entry, so that titles and links are reached often.
    const QString body = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    QString page;
    switch (data[0] % 3) {
    case 0:
        page = body;
        break;
    case 1:
        page = QStringLiteral("<rss><channel xml:base=\"sub/\"><item><title>") + body +
               QStringLiteral("</title><link>a</link></item></channel></rss>");
        break;
    default:
        page = QStringLiteral("<feed xmlns=\"http://www.w3.org/2005/Atom\"><entry>") + body +
               QStringLiteral("</entry></feed>");
        break;
    }

    const bool looksLikeFeed = FeedReader::LooksLikeFeed(page);
    QList<FeedHeadline> headlines;
    QString error;
    const bool read =
        FeedReader::Read(page, QStringLiteral("http://fuzz.example/feeds/rss.xml"), headlines, &error);
    Check(read || !error.isEmpty());
    Check(read || headlines.isEmpty());
    // What parses as a feed must also look like one from its start.
    Check(!read || looksLikeFeed);
    for (const FeedHeadline& h : headlines) {
        Check(!h.title.isEmpty());
        Check(!h.title.front().isSpace() && !h.title.back().isSpace());
        for (qsizetype i = 0; i < h.title.size(); ++i) {
            const QChar c = h.title[i];
            Check(!c.isSpace() || (c == u' ' && h.title[i + 1] != u' '));
        }
    }
    return 0;
}
