#include "update/AtomReader.h"

#include "update/FeedLinkResolver.h"

using namespace FeedMarkup;

void AtomReader::ReadItem(const pugi::xml_node& entry, const pugi::xml_node& outer, FeedLinkResolver& links,
                          QList<FeedHeadline>& headlines) const {
    QString title;
    bool haveTitle = false;
    pugi::xml_node alternate;
    pugi::xml_node first;
    for (pugi::xml_node child = entry.first_child(); child; child = child.next_sibling()) {
        if (!haveTitle && Is(child, "title")) {
            const QString type = AttributeText(Attribute(child, "type")).trimmed();
            const QString text = WholeText(child);
            const bool html = type == u"html" || type == u"text/html";
            title = CollapseBlanks(html ? HtmlToText(text) : text);
            haveTitle = true;
        } else if (Is(child, "link")) {
            if (!first)
                first = child;
            if (!alternate) {
                const pugi::xml_attribute rel = Attribute(child, "rel");
                const QString relText = AttributeText(rel).trimmed();
                if (relText.isEmpty() || relText == u"alternate")
                    alternate = child;
            }
        }
    }
    const pugi::xml_node chosen = alternate ? alternate : first;
    QString link;
    if (chosen)
        link = links.Resolve(chosen, AttributeText(Attribute(chosen, "href")), outer);
    AddHeadline(headlines, std::move(title), std::move(link));
}
