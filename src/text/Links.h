#pragma once
// Links as they stand in fetched pages and feeds, relative or absolute.

#include <QString>
#include <QStringView>
#include <QUrl>

namespace Links {

// The link as a browser reads it on the page at base: parsed tolerantly, a
// relative link resolved against base, an absolute one as it stands. With an
// empty base a relative link stays relative. Invalid when the link cannot be
// parsed.
QUrl Resolve(const QUrl& base, const QString& link);

// True for a link that Resolve gives back exactly as written, whatever the
// base, and that QUrl writes (FullyEncoded) exactly so: "http://" or
// "https://", a host of lower-case letters, digits, "-" and "." (a numeric one
// as a plain dotted quad), an optional port without a leading zero, then only
// letters, digits and - . _ ~ / ? = & ; : , + with at most one "#" and no "/."
// (no dot segment to remove). Anything else goes through QUrl.
bool IsPlainAbsolute(QStringView link);

// True for a link of the same characters that begins with one "/": resolved
// against an absolute base it is the base's scheme and authority followed by
// the link.
bool IsPlainRootRelative(QStringView link);

} // namespace Links
