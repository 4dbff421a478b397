#pragma once
#include <QString>
#include <QStringView>
#include <cstring>
#include <pugixml.hpp>

// The pieces of XML and HTML that every feed format is read with: the
// elements and attributes by their local names (any namespace prefix), their
// texts with references resolved, and HTML turned into plain text.
namespace FeedMarkup {

// How the parser is asked to read a feed: references are resolved by
// DecodeReferences (the parser would leave HTML's names undecoded and could
// not tell them from an escaped "&amp;auml;" afterwards), and white space
// between CDATA sections is part of a title, so it is kept.
constexpr unsigned kParseOptions = (pugi::parse_default & ~pugi::parse_escapes) | pugi::parse_ws_pcdata;

inline bool IsAsciiLetter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

// Position after the document type declaration whose name starts at from, or
// -1 when it does not end.
qsizetype SkipDoctype(QStringView page, qsizetype from);

// Character references and the named ones of XML and HTML 4 decoded.
QString DecodeReferences(QStringView text);
QString DecodeReferences(QString&& text);

// Tags and comments removed, then the references decoded.
QString HtmlToText(QString text);

// Runs of white space as single blanks, none at either end.
QString CollapseBlanks(QStringView text);

inline const char* LocalName(const char* name) {
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

inline QStringView LocalName(QStringView name) {
    const qsizetype colon = name.lastIndexOf(u':');
    return colon >= 0 ? name.sliced(colon + 1) : name;
}

// True for an element of that local name.
inline bool Is(const pugi::xml_node& node, const char* localName) {
    return node.type() == pugi::node_element && std::strcmp(LocalName(node.name()), localName) == 0;
}

// An attribute by its local name ("about" finds "rdf:about").
pugi::xml_attribute Attribute(const pugi::xml_node& node, const char* localName);

QString AttributeText(const pugi::xml_attribute& a);

// All text below the element in document order.
QString WholeText(const pugi::xml_node& element);

// An item's summary from its HTML: scripts and style sheets dropped, then as
// HtmlToText, blanks collapsed and cut as CutSummary.
QString SummaryText(QString html);

// At most FeedReader::SummaryLength characters; a longer text ends in "…".
QString CutSummary(QString text);

} // namespace FeedMarkup
