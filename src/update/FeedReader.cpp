#include "update/FeedReader.h"

#include "text/Cp1252.h"
#include "text/HtmlEntities.h"
#include "text/Links.h"
#include "text/TextOps.h"

#include <QUrl>
#include <algorithm>
#include <cstring>
#include <pugixml.hpp>
#include <vector>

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

// Position after the document type declaration whose name starts at from, or
// -1 when it does not end. Quoted literals and an internal subset may hold ">".
qsizetype SkipDoctype(QStringView page, qsizetype from) {
    const qsizetype n = page.size();
    bool inSubset = false;
    for (qsizetype i = from; i < n; ++i) {
        const QChar c = page[i];
        if (c == u'"' || c == u'\'') {
            const qsizetype end = page.indexOf(c, i + 1);
            if (end < 0)
                return -1;
            i = end;
        } else if (inSubset && c == u'<' && page.sliced(i).startsWith(u"<!--")) {
            const qsizetype end = page.indexOf(u"-->", i + 4);
            if (end < 0)
                return -1;
            i = end + 2;
        } else if (c == u'[') {
            inSubset = true;
        } else if (c == u']') {
            inSubset = false;
        } else if (c == u'>' && !inSubset) {
            return i + 1;
        }
    }
    return -1;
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
        const qsizetype amp = text.indexOf(u'&', i);
        if (amp < 0) {
            out += text.sliced(i);
            break;
        }
        out += text.sliced(i, amp - i);
        i = amp;
        const QChar c = text[i];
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

// A text without references is handed back as it is, not copied.
QString DecodeReferences(QString&& text) {
    if (!text.contains(u'&'))
        return std::move(text);
    return DecodeReferences(QStringView(text));
}

// Tags and comments removed, then the references decoded. A "<" that opens no
// tag ("a < b", "<3") stays.
QString HtmlToText(QString text) {
    if (text.contains(u'<')) {
        const QStringView html(text);
        QString out;
        out.reserve(html.size());
        const qsizetype n = html.size();
        bool noTagEnd = false;
        bool noCommentEnd = false;
        qsizetype i = 0;
        while (i < n) {
            const qsizetype lt = html.indexOf(u'<', i);
            if (lt < 0) {
                out += html.sliced(i);
                break;
            }
            out += html.sliced(i, lt - i);
            i = lt;
            if (i + 1 < n) {
                const QChar d = html[i + 1];
                if (d == u'!' && html.sliced(i).startsWith(u"<!--")) {
                    if (!noCommentEnd) {
                        const qsizetype end = html.indexOf(u"-->", i + 4);
                        if (end >= 0) {
                            i = end + 3;
                            continue;
                        }
                        noCommentEnd = true;
                    }
                } else if (IsAsciiLetter(d) || d == u'!' || d == u'?' ||
                           (d == u'/' && i + 2 < n && IsAsciiLetter(html[i + 2]))) {
                    if (!noTagEnd) {
                        const qsizetype end = html.indexOf(u'>', i + 1);
                        if (end >= 0) {
                            i = end + 1;
                            continue;
                        }
                        noTagEnd = true;
                    }
                }
            }
            out += html[i];
            ++i;
        }
        text = std::move(out);
    }
    return DecodeReferences(std::move(text));
}

// Written straight into the result, which is never longer than the text.
QString CollapseBlanks(QStringView text) {
    QString out(text.size(), Qt::Uninitialized);
    QChar* const start = out.data();
    QChar* d = start;
    bool pendingBlank = false;
    for (const QChar c : text) {
        if (c.isSpace()) {
            pendingBlank = d != start;
            continue;
        }
        if (pendingBlank)
            *d++ = u' ';
        pendingBlank = false;
        *d++ = c;
    }
    out.truncate(d - start);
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

    // outer continues the chain of elements above at's document: the
    // element that holds an item read from a document of its own.
    QString Resolve(const pugi::xml_node& at, QString link, const pugi::xml_node& outer) {
        // Line breaks and tabs are no part of an address (a link element's text is
        // often wrapped); browsers drop them too.
        link.removeIf([](QChar c) { return c == u'\n' || c == u'\r' || c == u'\t'; });
        link = link.trimmed();
        if (link.isEmpty() || Links::IsPlainAbsolute(link))
            return link;
        QList<QString> bases;
        for (const pugi::xml_node& start : {at, outer}) {
            for (pugi::xml_node n = start; n && n.type() == pugi::node_element; n = n.parent()) {
                if (pugi::xml_attribute b = n.attribute("xml:base"))
                    bases.prepend(AttributeText(b).trimmed());
            }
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

void ReadRssItem(const pugi::xml_node& item, const pugi::xml_node& outer, LinkResolver& links, bool rdf,
                 QList<FeedHeadline>& headlines) {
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
            link = links.Resolve(child, WholeText(child), outer);
        } else if (guid.isEmpty() && Is(child, "guid")) {
            const pugi::xml_attribute permaLink = Attribute(child, "isPermaLink");
            if (!permaLink || AttributeText(permaLink).trimmed().compare(u"false", Qt::CaseInsensitive) != 0)
                guid = links.Resolve(child, WholeText(child), outer);
        }
    }
    if (link.isEmpty())
        link = guid;
    if (link.isEmpty() && rdf) {
        if (const pugi::xml_attribute about = Attribute(item, "about"))
            link = links.Resolve(item, AttributeText(about), outer);
    }
    AddHeadline(headlines, std::move(title), std::move(link));
}

void ReadAtomEntry(const pugi::xml_node& entry, const pugi::xml_node& outer, LinkResolver& links,
                   QList<FeedHeadline>& headlines) {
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

constexpr unsigned kParseOptions = (pugi::parse_default & ~pugi::parse_escapes) | pugi::parse_ws_pcdata;

// The old way, and the one every page that the item-by-item reading does not
// take goes: the whole page parsed into one document. Its messages for a page
// that is not well-formed are the reader's messages.
bool ReadWholeDocument(const QString& page, const QString& feedUrl, QList<FeedHeadline>& headlines,
                       QString* error) {
    // The page is already text; its bytes are handed over as UTF-8 whatever an
    // XML declaration says. References are resolved here rather than by the
    // parser, which would leave HTML's names undecoded and cannot tell them
    // from an escaped "&amp;auml;" afterwards. White space between CDATA
    // sections is part of a title, so it is kept. The parser works in the
    // UTF-8 copy itself (no second copy of a large feed); the texts are read
    // before it goes away.
    QByteArray utf8 = page.toUtf8();
    pugi::xml_document doc;
    const pugi::xml_parse_result result =
        doc.load_buffer_inplace(utf8.data(), size_t(utf8.size()), kParseOptions, pugi::encoding_utf8);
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
                ReadAtomEntry(child, {}, links, headlines);
        } else if (Is(child, "item")) {
            ReadRssItem(child, {}, links, rdf, headlines);
        } else if (Is(child, "channel")) {
            for (pugi::xml_node item = child.first_child(); item; item = item.next_sibling()) {
                if (Is(item, "item"))
                    ReadRssItem(item, {}, links, rdf, headlines);
            }
        }
    }
    return true;
}

// Reading item by item. A feed's document held whole costs about five times
// the feed (some fourteen nodes of 64 bytes for an item of 200 bytes), so the
// page is read in pieces: an outline of the page, in which every run of items
// stands as one empty element, and each item on its own. The parser judges
// every piece; the scanner here only finds where items begin and end, and
// where it reads the markup otherwise than the parser would, a check below
// notices and the whole document is read after all. For every page that the
// parser takes whole, the pieces give the same elements: the parser reads an
// element's content the same whatever surrounds it.

bool IsXmlSpace(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// The characters an element name may start with, for the parser.
bool IsNameStart(QChar c) {
    return IsAsciiLetter(c) || c == u'_' || c == u':' || c.unicode() >= 0x80;
}

QStringView LocalName(QStringView name) {
    const qsizetype colon = name.lastIndexOf(u':');
    return colon >= 0 ? name.sliced(colon + 1) : name;
}

enum class Markup { Comment, Other, StartTag, EndTag };

struct Token {
    Markup kind = Markup::Other;
    qsizetype end = 0; // behind the token
    QStringView name;  // of a start tag
    bool selfClosing = false;
};

struct ItemRun {
    qsizetype begin = 0;       // the first item's "<"
    qsizetype startTagEnd = 0; // behind the first item's start tag
    qsizetype end = 0;         // behind the last item
    bool selfClosing = false;  // the first item
    QStringView name;          // the first item's
    qsizetype firstItem = 0;
    qsizetype itemCount = 0;
    qsizetype outlineName = 0; // where the stand-in's name is in the outline
};

struct ItemSpan {
    qsizetype begin;
    qsizetype end;
};

// Finds the items and entries that the whole-document reading would read:
// the root's "item" children and those of its "channel" children in RSS and
// RDF, the root's "entry" children in Atom. Consecutive ones with only text
// and comments between them form a run. Scans forward only; any markup it
// does not know, or a search that fails, ends the scan unsuccessfully.
class ItemScanner {
public:
    explicit ItemScanner(QStringView page) : page(page) {
        // The parser stops at a NUL; markup running into one is not scanned.
        const qsizetype nul = page.indexOf(QChar(0));
        if (nul >= 0)
            this->page = page.first(nul);
    }

    bool Scan() {
        qsizetype pos = SkipProlog();
        Token root;
        if (pos < 0 || !Read(pos, root) || root.kind != Markup::StartTag || root.selfClosing)
            return false;
        const QStringView rootName = LocalName(root.name);
        atom = rootName == u"feed";
        if (!atom && rootName != u"rss" && rootName != u"RDF")
            return false;
        pos = root.end;
        int depth = 1;
        bool inChannel = false;
        bool runOpen = false;
        for (;;) {
            pos = page.indexOf(u'<', pos);
            Token t;
            if (pos < 0 || !Read(pos, t))
                return false;
            if (t.kind == Markup::Comment) {
                pos = t.end;
                continue;
            }
            if (t.kind == Markup::StartTag && IsWanted(t.name, depth, inChannel)) {
                qsizetype end = 0;
                if (!SkipElement(t, end))
                    return false;
                AddItem(pos, t, end, runOpen);
                runOpen = true;
                pos = end;
                continue;
            }
            runOpen = false;
            pos = t.end;
            if (t.kind == Markup::EndTag) {
                if (--depth == 0)
                    return true;
                if (depth == 1)
                    inChannel = false;
            } else if (t.kind == Markup::StartTag && !t.selfClosing) {
                if (++depth == 2 && !atom && LocalName(t.name) == u"channel")
                    inChannel = true;
            }
        }
    }

    bool atom = false;
    std::vector<ItemRun> runs;
    std::vector<ItemSpan> items;

private:
    // Position of the root's "<", behind a declaration, comments and a
    // document type; -1 when there is none.
    qsizetype SkipProlog() const {
        qsizetype pos = 0;
        for (;;) {
            pos = page.indexOf(u'<', pos);
            if (pos < 0)
                return -1;
            const QStringView rest = page.sliced(pos);
            qsizetype end = 0;
            if (rest.startsWith(u"<?"))
                end = Behind(u"?>", pos + 2);
            else if (rest.startsWith(u"<!--"))
                end = Behind(u"-->", pos + 4);
            else if (rest.startsWith(u"<!DOCTYPE"))
                end = SkipDoctype(page, pos + 9);
            else
                return pos;
            if (end < 0)
                return -1;
            pos = end;
        }
    }

    // The needles are a few characters long: their first character is
    // searched, the rest compared (the general search sets up more than it
    // saves on these).
    qsizetype Behind(QStringView needle, qsizetype from) const {
        const QStringView rest = needle.sliced(1);
        for (qsizetype at = page.indexOf(needle[0], from); at >= 0; at = page.indexOf(needle[0], at + 1)) {
            if (page.sliced(at + 1).startsWith(rest))
                return at + needle.size();
        }
        return -1;
    }

    qsizetype Behind(QChar c, qsizetype from) const {
        const qsizetype at = page.indexOf(c, from);
        return at < 0 ? -1 : at + 1;
    }

    // The markup that starts at pos ("<"), as the parser reads it inside an
    // element. False for anything the parser would not take there.
    bool Read(qsizetype pos, Token& t) const {
        const QStringView rest = page.sliced(pos);
        const QChar second = rest.size() > 1 ? rest[1] : QChar();
        if (second == u'/') {
            t.kind = Markup::EndTag;
            t.end = Behind(u'>', pos + 2);
        } else if (second == u'!') {
            if (rest.size() > 3 && rest[2] == u'-' && rest[3] == u'-') {
                t.kind = Markup::Comment;
                t.end = Behind(u"-->", pos + 4);
            } else if (rest.startsWith(u"<![CDATA[")) {
                t.kind = Markup::Other;
                t.end = Behind(u"]]>", pos + 9);
            } else {
                return false;
            }
        } else if (second == u'?') {
            t.kind = Markup::Other;
            t.end = Behind(u"?>", pos + 2);
        } else if (IsNameStart(second)) {
            return ReadStartTag(pos, t);
        } else {
            return false;
        }
        return t.end >= 0;
    }

    // A start tag ends at the first ">" outside quoted attribute values.
    bool ReadStartTag(qsizetype pos, Token& t) const {
        const char16_t* const data = page.utf16();
        const qsizetype n = page.size();
        qsizetype i = pos + 1;
        while (i < n && !IsXmlSpace(data[i]) && data[i] != u'/' && data[i] != u'>')
            ++i;
        t.kind = Markup::StartTag;
        t.name = page.sliced(pos + 1, i - pos - 1);
        bool slash = false;
        for (; i < n; ++i) {
            const char16_t c = data[i];
            if (c == u'"' || c == u'\'') {
                ++i;
                while (i < n && data[i] != c)
                    ++i;
                if (i >= n)
                    return false;
                slash = false;
            } else if (c == u'>') {
                t.end = i + 1;
                t.selfClosing = slash;
                return true;
            } else {
                slash = c == u'/';
            }
        }
        return false;
    }

    bool IsWanted(QStringView name, int depth, bool inChannel) const {
        const QStringView local = LocalName(name);
        if (depth == 1)
            return local == (atom ? u"entry" : u"item");
        return depth == 2 && inChannel && local == u"item";
    }

    // end: behind the element whose start tag is start, found by counting
    // tags. Text between tags inside an item is short: it is stepped over
    // character by character rather than searched.
    bool SkipElement(const Token& start, qsizetype& end) const {
        end = start.end;
        if (start.selfClosing)
            return true;
        const char16_t* const data = page.utf16();
        const qsizetype n = page.size();
        qsizetype i = start.end;
        int depth = 1;
        while (depth > 0) {
            while (i < n && data[i] != u'<')
                ++i;
            if (i + 1 >= n)
                return false;
            Token t;
            if (data[i + 1] == u'/') {
                qsizetype j = i + 2;
                while (j < n && data[j] != u'>')
                    ++j;
                if (j >= n)
                    return false;
                --depth;
                i = j + 1;
                continue;
            }
            if (!Read(i, t))
                return false;
            if (t.kind == Markup::StartTag && !t.selfClosing)
                ++depth;
            i = t.end;
        }
        end = i;
        return true;
    }

    void AddItem(qsizetype begin, const Token& start, qsizetype end, bool runOpen) {
        if (!runOpen) {
            ItemRun run;
            run.begin = begin;
            run.startTagEnd = start.end;
            run.selfClosing = start.selfClosing;
            run.name = start.name;
            run.firstItem = qsizetype(items.size());
            runs.push_back(run);
        }
        runs.back().end = end;
        ++runs.back().itemCount;
        items.push_back({begin, end});
    }

    QStringView page;
};

// The page with every run of items replaced by an empty element of the first
// item's name and attributes, in UTF-8; notes where each stand-in's name is.
QByteArray Outline(const QString& page, std::vector<ItemRun>& runs) {
    QByteArray outline;
    qsizetype from = 0;
    for (ItemRun& run : runs) {
        outline += QStringView(page).sliced(from, run.begin - from).toUtf8();
        run.outlineName = outline.size() + 1;
        outline += QStringView(page).sliced(run.begin, run.startTagEnd - run.begin).toUtf8();
        if (!run.selfClosing) {
            outline += "</";
            outline += run.name.toUtf8();
            outline += '>';
        }
        from = run.end;
    }
    outline += QStringView(page).sliced(from).toUtf8();
    return outline;
}

// The items of a run, read a chunk of consecutive items at a time: a
// document of its own (a fragment: several elements and the text between
// them), about kChunkChars characters or one item if it is longer. Each
// element of the chunk must be an item the scan found, where it found it.
class ItemChunks {
public:
    ItemChunks(const QString& page, bool atom, bool rdf, LinkResolver& links, QList<FeedHeadline>& headlines)
        : page(page), atom(atom), rdf(rdf), links(links), headlines(headlines) {}

    bool Read(const std::vector<ItemSpan>& items, const ItemRun& run, const pugi::xml_node& outer) {
        const qsizetype endItem = run.firstItem + run.itemCount;
        for (qsizetype first = run.firstItem; first < endItem;) {
            qsizetype last = first + 1;
            while (last < endItem && items[size_t(last)].end - items[size_t(first)].begin <= kChunkChars)
                ++last;
            if (!ReadChunk(items, first, last, outer))
                return false;
            first = last;
        }
        return true;
    }

private:
    static constexpr qsizetype kChunkChars = 32 * 1024;

    bool ReadChunk(const std::vector<ItemSpan>& items, qsizetype first, qsizetype last,
                   const pugi::xml_node& outer) {
        chunk.resize(0);
        nameOffsets.clear();
        for (qsizetype k = first; k < last; ++k) {
            const ItemSpan& span = items[size_t(k)];
            if (k > first) {
                const qsizetype gap = items[size_t(k - 1)].end;
                chunk += QStringView(page).sliced(gap, span.begin - gap).toUtf8();
            }
            nameOffsets.push_back(chunk.size() + 1);
            chunk += QStringView(page).sliced(span.begin, span.end - span.begin).toUtf8();
        }
        if (!doc.load_buffer_inplace(chunk.data(), size_t(chunk.size()), kParseOptions | pugi::parse_fragment,
                                     pugi::encoding_utf8))
            return false;
        size_t next = 0;
        for (pugi::xml_node node = doc.first_child(); node; node = node.next_sibling()) {
            if (node.type() == pugi::node_pcdata)
                continue;
            if (next >= nameOffsets.size() || node.type() != pugi::node_element ||
                node.name() != chunk.constData() + nameOffsets[next] || !Is(node, atom ? "entry" : "item"))
                return false;
            ++next;
            if (atom)
                ReadAtomEntry(node, outer, links, headlines);
            else
                ReadRssItem(node, outer, links, rdf, headlines);
        }
        return next == nameOffsets.size();
    }

    const QString& page;
    const bool atom;
    const bool rdf;
    LinkResolver& links;
    QList<FeedHeadline>& headlines;
    QByteArray chunk;
    std::vector<qsizetype> nameOffsets;
    pugi::xml_document doc;
};

// False when the pieces do not agree with the scan, or one is not
// well-formed: the whole document is read then, for its message or its
// headlines.
bool ReadItemByItem(const QString& page, const QString& feedUrl, QList<FeedHeadline>& headlines) {
    ItemScanner scanner(page);
    if (!scanner.Scan() || scanner.runs.empty())
        return false;
    QByteArray outline = Outline(page, scanner.runs);
    pugi::xml_document outlineDoc;
    if (!outlineDoc.load_buffer_inplace(outline.data(), size_t(outline.size()), kParseOptions,
                                        pugi::encoding_utf8))
        return false;
    const pugi::xml_node root = outlineDoc.document_element();
    const bool atom = Is(root, "feed");
    const bool rdf = Is(root, "RDF");
    if (!atom && !rdf && !Is(root, "rss"))
        return false;
    headlines.reserve(qsizetype(scanner.items.size()));
    LinkResolver links(feedUrl);
    ItemChunks chunks(page, atom, rdf, links, headlines);
    size_t nextRun = 0;
    // A stand-in of the outline: the items of its run.
    const auto readRun = [&](const pugi::xml_node& standIn) {
        if (nextRun >= scanner.runs.size())
            return false;
        const ItemRun& run = scanner.runs[nextRun++];
        return standIn.name() == outline.constData() + run.outlineName &&
               chunks.Read(scanner.items, run, standIn.parent());
    };
    for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
        if (atom) {
            if (Is(child, "entry") && !readRun(child))
                return false;
        } else if (Is(child, "item")) {
            if (!readRun(child))
                return false;
        } else if (Is(child, "channel")) {
            for (pugi::xml_node item = child.first_child(); item; item = item.next_sibling()) {
                if (Is(item, "item") && !readRun(item))
                    return false;
            }
        }
    }
    return nextRun == scanner.runs.size();
}

} // namespace

bool FeedReader::LooksLikeFeed(QStringView page) {
    const qsizetype n = page.size();
    qsizetype i = (n > 0 && page[0] == QChar(0xFEFF)) ? 1 : 0;
    for (;;) {
        while (i < n && TextOps::IsBlank(page[i], TextOps::Blanks::Xml))
            ++i;
        if (i >= n || page[i] != u'<')
            return false;
        const QStringView rest = page.sliced(i);
        if (rest.startsWith(u"<?")) {
            const qsizetype end = page.indexOf(u"?>", i + 2);
            if (end < 0)
                return false;
            i = end + 2;
        } else if (rest.startsWith(u"<!--")) {
            const qsizetype end = page.indexOf(u"-->", i + 4);
            if (end < 0)
                return false;
            i = end + 3;
        } else if (rest.startsWith(u"<!DOCTYPE")) {
            i = SkipDoctype(page, i + 9);
            if (i < 0)
                return false;
        } else {
            qsizetype end = i + 1;
            while (end < n && !TextOps::IsBlank(page[end], TextOps::Blanks::Xml) && page[end] != u'>' &&
                   page[end] != u'/')
                ++end;
            QStringView name = page.sliced(i + 1, end - i - 1);
            const qsizetype colon = name.lastIndexOf(u':');
            if (colon >= 0)
                name = name.sliced(colon + 1);
            return name == u"rss" || name == u"RDF" || name == u"feed";
        }
    }
}

bool FeedReader::Read(const QString& page, const QString& feedUrl, QList<FeedHeadline>& headlines,
                      QString* error) {
    headlines.clear();
    if (ReadItemByItem(page, feedUrl, headlines))
        return true;
    headlines.clear();
    return ReadWholeDocument(page, feedUrl, headlines, error);
}

QString FeedReader::ReadFailedMessage(const QString& feedUrl, const QString& error) {
    QString text = QStringLiteral("Der Feed %s konnte nicht gelesen werden !");
    text.replace(QLatin1String("%s"), feedUrl);
    if (!error.isEmpty())
        text += u'\n' + error;
    return text;
}

QString FeedReader::ReadFailedStatus() {
    return QStringLiteral("Feed konnte nicht gelesen werden.");
}
