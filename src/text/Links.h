#pragma once
// Links as they stand in fetched pages and feeds, relative or absolute.

#include <QString>
#include <QUrl>

namespace Links {

// The link as a browser reads it on the page at base: parsed tolerantly, a
// relative link resolved against base, an absolute one as it stands. With an
// empty base a relative link stays relative. Invalid when the link cannot be
// parsed.
QUrl Resolve(const QUrl& base, const QString& link);

} // namespace Links
