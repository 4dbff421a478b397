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
    // A first byte of 1 or 2 puts the rest inside an RSS item or an Atom entry,
    // so that titles and links are reached often; anything else is a whole page
    // (the fixture feeds serve as seeds as they are).
    const char* bytes = reinterpret_cast<const char*>(data);
    const int mode = data[0] == 1 || data[0] == 2 ? data[0] : 0;
    const QString body =
        mode ? QString::fromUtf8(bytes + 1, qsizetype(size - 1)) : QString::fromUtf8(bytes, qsizetype(size));
    QString page;
    if (mode == 1)
        page = QStringLiteral("<rss><channel xml:base=\"sub/\"><item><title>") + body +
               QStringLiteral("</title><link>a</link></item></channel></rss>");
    else if (mode == 2)
        page = QStringLiteral("<feed xmlns=\"http://www.w3.org/2005/Atom\"><entry>") + body +
               QStringLiteral("</entry></feed>");
    else
        page = body;

    FeedReader::LooksLikeFeed(page);
    QList<FeedHeadline> headlines;
    QString error;
    const bool read =
        FeedReader::Read(page, QStringLiteral("http://fuzz.example/feeds/rss.xml"), headlines, &error);
    Check(read || !error.isEmpty());
    Check(read || headlines.isEmpty());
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
