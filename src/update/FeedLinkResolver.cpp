/*
 * Turns a link as written in a feed into an absolute one where it can. Resolve cleans the link,
 * collects the xml:base values around it and asks BaseFor for the base they make. BaseFor keeps
 * its last answer and returns a reference to it, which the next call may change.
 */
#include "update/FeedLinkResolver.h"

#include "text/Links.h"
#include "update/FeedMarkup.h"

QString FeedLinkResolver::Resolve(const pugi::xml_node& at, QString link, const pugi::xml_node& outer) {
    // Line breaks and tabs are no part of an address (a link element's text is
    // often wrapped); browsers drop them too.
    link.removeIf([](QChar c) { return c == u'\n' || c == u'\r' || c == u'\t'; });
    link = link.trimmed();
    if (link.isEmpty() || Links::IsPlainAbsolute(link))
        return link;
    QList<QString> bases;
    for (const pugi::xml_node& start : {at, outer}) {
        for (pugi::xml_node n = start; n && n.type() == pugi::node_element; n = n.parent()) {
            // Prepending puts the outermost value first, the order in which BaseFor applies them:
            // a feed at /news/feed.xml with x/ outside y/ gives /news/x/y/.
            if (pugi::xml_attribute b = n.attribute("xml:base"))
                bases.prepend(FeedMarkup::AttributeText(b).trimmed());
        }
    }
    const Base& base = BaseFor(bases);
    if (!base.root.isEmpty() && Links::IsPlainRootRelative(link))
        return base.root + link;
    const QUrl resolved = Links::Resolve(base.url, link);
    return resolved.isValid() ? resolved.toString(QUrl::FullyEncoded) : link;
}

const FeedLinkResolver::Base& FeedLinkResolver::BaseFor(const QList<QString>& bases) {
    if (made && bases == lastBases)
        return last;
    QUrl url(feedUrl);
    for (const QString& b : bases)
        url = url.resolved(QUrl(b));
    last.url = url;
    last.root.clear();
    if (!url.isEmpty() && url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty()) {
        const QString root = url.resolved(QUrl(QStringLiteral("/"))).toString(QUrl::FullyEncoded);
        // Without its last slash, since the link that Resolve appends brings its own.
        if (root.endsWith(u'/'))
            last.root = root.chopped(1);
    }
    lastBases = bases;
    made = true;
    return last;
}
