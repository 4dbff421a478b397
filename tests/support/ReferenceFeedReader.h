#pragma once
// The feed reader as it was when it parsed the whole feed into one document
// (see ReferenceFeedReader.cpp). Not used by the program.
#include "update/FeedReader.h"

namespace ReferenceFeedReader {

bool Read(const QString& page, const QString& feedUrl, QList<FeedHeadline>& headlines,
          QString* error = nullptr);

} // namespace ReferenceFeedReader
