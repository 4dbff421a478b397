// The feed reader, which reads a feed item by item, against the reader that
// parsed the whole feed into one document (kept in the tests' support): for
// every page the same answer, the same message and the same headlines.
//
// Inputs: a first byte of 1 builds a page from markup pieces (so that roots,
// channels, items, CDATA, comments and broken tags come up often), 2 puts
// pieces into a well-formed feed at chosen places, 3 generates a well-formed
// feed of a shape the bytes choose, 4 does so and puts one piece into it;
// anything else is a page as it stands (the fixture feeds serve as seeds so).
#include "FeedPieces.h"
#include "ReferenceFeedReader.h"
#include "update/FeedReader.h"

#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void Report(const char* what, const QString& page) {
    std::fprintf(stderr, "feed readers differ (%s) on:\n%s\n", what, page.toUtf8().constData());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const QString page = FeedPieces::PageFromInput(data, size);
    const QString feedUrl = FeedPieces::FeedUrlFor(data, size);

    QList<FeedHeadline> ours{{QStringLiteral("alt"), QStringLiteral("http://old")}};
    QList<FeedHeadline> reference = ours;
    QString ourError;
    QString referenceError;
    const bool read = FeedReader::Read(page, feedUrl, ours, &ourError);
    const bool referenceRead = ReferenceFeedReader::Read(page, feedUrl, reference, &referenceError);
    if (read != referenceRead)
        Report("success", page);
    if (ourError != referenceError)
        Report("message", page);
    if (ours != reference)
        Report("headlines", page);
    return 0;
}
