#include "text/Links.h"

namespace Links {

QUrl Resolve(const QUrl& base, const QString& link) {
    const QUrl given(link, QUrl::TolerantMode);
    if (!given.isValid() || base.isEmpty())
        return given;
    return base.resolved(given);
}

} // namespace Links
