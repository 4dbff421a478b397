// The feed reader as it was when it parsed the whole feed into one document,
// kept word for word as the reference that the item-by-item reader is
// compared with (tests/fuzz/feedreader_fuzz.cpp, feedreader_test). Not used
// by the program.
#include "ReferenceFeedReader.h"

#include "text/Cp1252.h"
#include "text/HtmlEntities.h"
#include "text/Links.h"
#include "text/TextOps.h"

#include <QUrl>
#include <algorithm>
#include <cstring>
#include <pugixml.hpp>

namespace ReferenceFeedReader {

// Every scan below moves forward only, and a search that failed once is not
// repeated, so pages up to the fetcher's size limit are read in linear time
// whatever they contain.

namespace {

bool IsAsciiLetter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

bool IsAsciiAlnum(QChar c) {
    return IsAsciiLetter(c) || (c.unicode() >= u'0' && c.unicode() <= u'9');
}

int HexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

void AppendCodePoint(QString& out, char32_t cp) {
    if (cp > 0xFFFF) {
        out += QChar(QChar::highSurrogate(cp));
        out += QChar(QChar::lowSurrogate(cp));
    } else {
        out += QChar(char16_t(cp));
    }
}

// Character references (decimal, hexadecimal) and named ones: the XML five
// and the names of HTML 4. Anything else, including an unknown name, stays as
// written. Numbers outside Unicode, zero and surrogates give U+FFFD; 128 to 159
// are read as Windows-1252, as browsers do and as the feeds that write them mean.
QString DecodeReferences(QStringView text) {
    if (!text.contains(u'&'))
        return text.toString();
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c != u'&') {
            out += c;
            ++i;
            continue;
        }
        qsizetype k = i + 1;
        if (k < n && text[k] == u'#') {
            ++k;
            const bool hex = k < n && (text[k] == u'x' || text[k] == u'X');
            if (hex)
                ++k;
            const qsizetype digitsStart = k;
            char32_t value = 0;
            bool tooLarge = false;
            while (k < n) {
                const int d =
                    hex ? HexValue(text[k])
                        : (text[k].isDigit() && text[k].unicode() < 128 ? text[k].unicode() - u'0' : -1);
                if (d < 0)
                    break;
                if (!tooLarge) {
                    value = value * (hex ? 16 : 10) + char32_t(d);
                    if (value > 0x10FFFF)
                        tooLarge = true;
                }
                ++k;
            }
            if (k > digitsStart && k < n && text[k] == u';') {
                if (tooLarge || value == 0 || (value >= 0xD800 && value <= 0xDFFF)) {
                    out += QChar(QChar::ReplacementCharacter);
                } else if (value >= 0x80 && value <= 0x9F) {
                    const char byte = char(value);
                    out += Cp1252::Decode(&byte, 1);
                } else {
                    AppendCodePoint(out, value);
                }
                i = k + 1;
                continue;
            }
        } else {
            while (k < n && k - (i + 1) <= HtmlEntities::MaxNameLength && IsAsciiAlnum(text[k]))
                ++k;
            if (k < n && text[k] == u';' && k > i + 1) {
                const QStringView name = text.sliced(i + 1, k - i - 1);
                const char32_t cp = name == u"apos" ? U'\'' : HtmlEntities::Lookup(name);
                if (cp != 0) {
                    AppendCodePoint(out, cp);
                    i = k + 1;
                    continue;
                }
            }
        }
        out += c;
        ++i;
    }
    return out;
}

// Tags and comments removed, then the references decoded. A "<" that opens no
// tag ("a < b", "<3") stays.
QString HtmlToText(QStringView html) {
    QString out;
    if (html.contains(u'<')) {
        out.reserve(html.size());
        const qsizetype n = html.size();
        bool noTagEnd = false;
        bool noCommentEnd = false;
        for (qsizetype i = 0; i < n; ++i) {
            const QChar c = html[i];
            if (c == u'<' && i + 1 < n) {
                const QChar d = html[i + 1];
                if (d == u'!' && html.sliced(i).startsWith(u"<!--")) {
                    if (!noCommentEnd) {
                        const qsizetype end = html.indexOf(u"-->", i + 4);
                        if (end >= 0) {
                            i = end + 2;
                            continue;
                        }
                        noCommentEnd = true;
                    }
                } else if (IsAsciiLetter(d) || d == u'!' || d == u'?' ||
                           (d == u'/' && i + 2 < n && IsAsciiLetter(html[i + 2]))) {
                    if (!noTagEnd) {
                        const qsizetype end = html.indexOf(u'>', i + 1);
                        if (end >= 0) {
                            i = end;
                            continue;
                        }
                        noTagEnd = true;
                    }
                }
            }
            out += c;
        }
        html = out;
    }
    return DecodeReferences(html);
}

QString CollapseBlanks(QStringView text) {
    QString out;
    out.reserve(text.size());
    bool pendingBlank = false;
    for (const QChar c : text) {
        if (c.isSpace()) {
            pendingBlank = !out.isEmpty();
            continue;
        }
        if (pendingBlank)
            out += u' ';
        pendingBlank = false;
        out += c;
    }
    return out;
}

const char* LocalName(const char* name) {
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

bool Is(const pugi::xml_node& node, const char* localName) {
    return node.type() == pugi::node_element && std::strcmp(LocalName(node.name()), localName) == 0;
}

// An attribute by its local name ("about" finds "rdf:about").
pugi::xml_attribute Attribute(const pugi::xml_node& node, const char* localName) {
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        if (std::strcmp(LocalName(a.name()), localName) == 0)
            return a;
    }
    return {};
}

QString AttributeText(const pugi::xml_attribute& a) {
    return DecodeReferences(QString::fromUtf8(a.value()));
}

// All text below the element in document order: character data with its
// references resolved, CDATA as it stands. Walks without recursion, since
// nesting depth is the page's to choose.
QString WholeText(const pugi::xml_node& element) {
    QString text;
    pugi::xml_node node = element.first_child();
    while (node) {
        if (node.type() == pugi::node_pcdata)
            text += DecodeReferences(QString::fromUtf8(node.value()));
        else if (node.type() == pugi::node_cdata)
            text += QString::fromUtf8(node.value());
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node != element && !node.next_sibling())
            node = node.parent();
        if (node == element)
            break;
        node = node.next_sibling();
    }
    return text;
}

// Links resolved against every xml:base from the root down to the element
// that carries them, and first against the feed's own address. The base is
// worked out once for each chain of xml:base values (every item of a feed
// usually has the same), and plain links are taken as QUrl would write them
// (Links::IsPlainAbsolute) without parsing them.
class LinkResolver {
public:
    explicit LinkResolver(const QString& feedUrl) : feedUrl(feedUrl) {}

    QString Resolve(const pugi::xml_node& at, QString link) {
        // Line breaks and tabs are no part of an address (a link element's text is
        // often wrapped); browsers drop them too.
        link.removeIf([](QChar c) { return c == u'\n' || c == u'\r' || c == u'\t'; });
        link = link.trimmed();
        if (link.isEmpty() || Links::IsPlainAbsolute(link))
            return link;
        QList<QString> bases;
        for (pugi::xml_node n = at; n && n.type() == pugi::node_element; n = n.parent()) {
            if (pugi::xml_attribute b = n.attribute("xml:base"))
                bases.prepend(AttributeText(b).trimmed());
        }
        const Base& base = BaseFor(bases);
        if (!base.root.isEmpty() && Links::IsPlainRootRelative(link))
            return base.root + link;
        const QUrl resolved = Links::Resolve(base.url, link);
        return resolved.isValid() ? resolved.toString(QUrl::FullyEncoded) : link;
    }

private:
    struct Base {
        QUrl url;
        QString root; // scheme and authority as QUrl writes them, for links from "/"; empty when unknown
    };

    const Base& BaseFor(const QList<QString>& bases) {
        if (made && bases == lastBases)
            return last;
        QUrl url(feedUrl);
        for (const QString& b : bases)
            url = url.resolved(QUrl(b));
        last.url = url;
        last.root.clear();
        if (!url.isEmpty() && url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty()) {
            const QString root = url.resolved(QUrl(QStringLiteral("/"))).toString(QUrl::FullyEncoded);
            if (root.endsWith(u'/'))
                last.root = root.chopped(1);
        }
        lastBases = bases;
        made = true;
        return last;
    }

    const QString& feedUrl;
    bool made = false;
    QList<QString> lastBases;
    Base last;
};

void AddHeadline(QList<FeedHeadline>& headlines, QString title, QString link) {
    if (title.isEmpty())
        title = CollapseBlanks(link);
    if (title.isEmpty())
        return;
    headlines.append({std::move(title), std::move(link)});
}

void ReadRssItem(const pugi::xml_node& item, LinkResolver& links, bool rdf, QList<FeedHeadline>& headlines) {
    QString title;
    bool haveTitle = false;
    QString link;
    QString guid;
    for (pugi::xml_node child = item.first_child(); child; child = child.next_sibling()) {
        if (!haveTitle && Is(child, "title")) {
            title = CollapseBlanks(HtmlToText(WholeText(child)));
            haveTitle = true;
        } else if (link.isEmpty() && Is(child, "link")) {
            // An atom:link beside the RSS link has no text and is passed over.
            link = links.Resolve(child, WholeText(child));
        } else if (guid.isEmpty() && Is(child, "guid")) {
            const pugi::xml_attribute permaLink = Attribute(child, "isPermaLink");
            if (!permaLink || AttributeText(permaLink).trimmed().compare(u"false", Qt::CaseInsensitive) != 0)
                guid = links.Resolve(child, WholeText(child));
        }
    }
    if (link.isEmpty())
        link = guid;
    if (link.isEmpty() && rdf) {
        if (const pugi::xml_attribute about = Attribute(item, "about"))
            link = links.Resolve(item, AttributeText(about));
    }
    AddHeadline(headlines, std::move(title), std::move(link));
}

void ReadAtomEntry(const pugi::xml_node& entry, LinkResolver& links, QList<FeedHeadline>& headlines) {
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
        link = links.Resolve(chosen, AttributeText(Attribute(chosen, "href")));
    AddHeadline(headlines, std::move(title), std::move(link));
}

QString StatusText(pugi::xml_parse_status status) {
    switch (status) {
    case pugi::status_out_of_memory:
        return QStringLiteral("zu wenig Speicher");
    case pugi::status_unrecognized_tag:
        return QStringLiteral("unbekannte Markierung");
    case pugi::status_bad_pi:
        return QStringLiteral("fehlerhafte Verarbeitungsanweisung");
    case pugi::status_bad_comment:
        return QStringLiteral("fehlerhafter Kommentar");
    case pugi::status_bad_cdata:
        return QStringLiteral("fehlerhafter CDATA-Abschnitt");
    case pugi::status_bad_doctype:
        return QStringLiteral("fehlerhafte Dokumenttyp-Deklaration");
    case pugi::status_bad_pcdata:
        return QStringLiteral("fehlerhafter Text");
    case pugi::status_bad_start_element:
        return QStringLiteral("fehlerhaftes Start-Tag");
    case pugi::status_bad_attribute:
        return QStringLiteral("fehlerhaftes Attribut");
    case pugi::status_bad_end_element:
        return QStringLiteral("fehlerhaftes End-Tag");
    case pugi::status_end_element_mismatch:
        return QStringLiteral("End-Tag passt nicht zum Start-Tag");
    case pugi::status_no_document_element:
        return QStringLiteral("kein Element");
    default:
        return QStringLiteral("nicht lesbar");
    }
}

} // namespace

bool Read(const QString& page, const QString& feedUrl, QList<FeedHeadline>& headlines, QString* error) {
    headlines.clear();
    // The page is already text; its bytes are handed over as UTF-8 whatever an
    // XML declaration says. References are resolved here rather than by the
    // parser, which would leave HTML's names undecoded and cannot tell them
    // from an escaped "&amp;auml;" afterwards. White space between CDATA
    // sections is part of a title, so it is kept. The parser works in the
    // UTF-8 copy itself (no second copy of a large feed); the texts are read
    // before it goes away.
    QByteArray utf8 = page.toUtf8();
    const unsigned options = (pugi::parse_default & ~pugi::parse_escapes) | pugi::parse_ws_pcdata;
    pugi::xml_document doc;
    const pugi::xml_parse_result result =
        doc.load_buffer_inplace(utf8.data(), size_t(utf8.size()), options, pugi::encoding_utf8);
    if (!result) {
        if (error) {
            // The line is counted in the text as it came: the parse changed the copy.
            utf8 = page.toUtf8();
            const qsizetype offset = qBound(qsizetype(0), qsizetype(result.offset), utf8.size());
            const qsizetype line = 1 + std::count(utf8.constData(), utf8.constData() + offset, '\n');
            *error = QStringLiteral("Zeile %1: %2").arg(line).arg(StatusText(result.status));
        }
        return false;
    }
    const pugi::xml_node root = doc.document_element();
    const bool atom = Is(root, "feed");
    const bool rdf = Is(root, "RDF");
    if (!atom && !rdf && !Is(root, "rss")) {
        if (error)
            *error = QStringLiteral("kein RSS- oder Atom-Feed");
        return false;
    }
    LinkResolver links(feedUrl);
    // Only items and entries become headlines: the channel's or feed's own
    // title, links and image are never looked at.
    for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
        if (atom) {
            if (Is(child, "entry"))
                ReadAtomEntry(child, links, headlines);
        } else if (Is(child, "item")) {
            ReadRssItem(child, links, rdf, headlines);
        } else if (Is(child, "channel")) {
            for (pugi::xml_node item = child.first_child(); item; item = item.next_sibling()) {
                if (Is(item, "item"))
                    ReadRssItem(item, links, rdf, headlines);
            }
        }
    }
    return true;
}

} // namespace ReferenceFeedReader
