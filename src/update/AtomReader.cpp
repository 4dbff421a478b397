/*
 * Turns one Atom entry into a headline. A single pass over the children reads the first title at
 * once and only notes the nodes for link, time and summary, which are worked out afterwards, when
 * the best candidate is known. Time and summary are read only if the sink wants details. The
 * result goes through Add, which may drop it.
 */
#include "update/AtomReader.h"

#include "update/FeedLinkResolver.h"
#include "update/FeedTime.h"

using namespace FeedMarkup;

void AtomReader::ReadItem(const pugi::xml_node& entry, const pugi::xml_node& outer, FeedLinkResolver& links,
                          FeedItemSink& sink) const {
    const bool details = sink.WantsDetails();
    pugi::xml_node published, updated, summary, content;
    QString title;
    bool haveTitle = false;
    pugi::xml_node alternate;
    pugi::xml_node first;
    for (pugi::xml_node child = entry.first_child(); child; child = child.next_sibling()) {
        if (!haveTitle && Is(child, "title")) {
            const QString type = AttributeText(Attribute(child, "type")).trimmed();
            const QString text = WholeText(child);
            // Only the two HTML types are converted; a title of another type, or of none, keeps
            // its characters apart from the collapsed blanks.
            const bool html = type == u"html" || type == u"text/html";
            title = CollapseBlanks(html ? HtmlToText(text) : text);
            haveTitle = true;
        } else if (Is(child, "link")) {
            if (!first)
                first = child;
            // A link without rel counts as alternate. With a rel="self" link first and a bare link
            // second, first holds the self link and alternate the bare one, which wins.
            if (!alternate) {
                const pugi::xml_attribute rel = Attribute(child, "rel");
                const QString relText = AttributeText(rel).trimmed();
                if (relText.isEmpty() || relText == u"alternate")
                    alternate = child;
            }
        } else if (details) {
            if (!published && Is(child, "published"))
                published = child;
            else if (!updated && Is(child, "updated"))
                updated = child;
            else if (!summary && Is(child, "summary"))
                summary = child;
            else if (!content && Is(child, "content"))
                content = child;
        }
    }
    const pugi::xml_node chosen = alternate ? alternate : first;
    QString link;
    if (chosen)
        link = links.Resolve(chosen, AttributeText(Attribute(chosen, "href")), outer);
    FeedItem read{std::move(title), std::move(link), {}, {}};
    if (details) {
        // The updated time stands in when published is missing or does not give a valid time.
        read.time = published ? FeedTime::FromRfc3339(WholeText(published)) : QDateTime();
        if (!read.time.isValid() && updated)
            read.time = FeedTime::FromRfc3339(WholeText(updated));
        // The choice goes by presence: a summary element wins over content even when it is empty.
        if (const pugi::xml_node text = summary ? summary : content) {
            // Text of type "text" is plain already: a "<" in it is a character.
            const QString type = AttributeText(Attribute(text, "type")).trimmed();
            const bool plain = type.isEmpty() || type == u"text" || type == u"text/plain";
            read.summary = plain ? CutSummary(CollapseBlanks(WholeText(text))) : SummaryText(WholeText(text));
        }
    }
    Add(sink, std::move(read));
}
