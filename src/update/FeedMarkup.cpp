#include "update/FeedMarkup.h"

#include "text/Cp1252.h"
#include "text/HtmlEntities.h"
#include "update/FeedReader.h"

namespace {

using FeedMarkup::IsAsciiLetter;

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

} // namespace

// Position after the document type declaration whose name starts at from, or
// -1 when it does not end. Quoted literals and an internal subset may hold ">".
qsizetype FeedMarkup::SkipDoctype(QStringView page, qsizetype from) {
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
QString FeedMarkup::DecodeReferences(QStringView text) {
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
QString FeedMarkup::DecodeReferences(QString&& text) {
    if (!text.contains(u'&'))
        return std::move(text);
    return DecodeReferences(QStringView(text));
}

// Tags and comments removed, then the references decoded. A "<" that opens no
// tag ("a < b", "<3") stays.
QString FeedMarkup::HtmlToText(QString text) {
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
QString FeedMarkup::CollapseBlanks(QStringView text) {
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

// An attribute by its local name ("about" finds "rdf:about").
pugi::xml_attribute FeedMarkup::Attribute(const pugi::xml_node& node, const char* localName) {
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        if (std::strcmp(LocalName(a.name()), localName) == 0)
            return a;
    }
    return {};
}

QString FeedMarkup::AttributeText(const pugi::xml_attribute& a) {
    return DecodeReferences(QString::fromUtf8(a.value()));
}

// All text below the element in document order: character data with its
// references resolved, CDATA as it stands. Walks without recursion, since
// nesting depth is the page's to choose.
QString FeedMarkup::WholeText(const pugi::xml_node& element) {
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

namespace {

// The elements whose text is no part of what a page says: a summary shows
// neither a script's code nor a style sheet. An element that is not closed
// runs to the end.
QString WithoutScripts(QString html) {
    if (!html.contains(u'<'))
        return html;
    for (const QLatin1StringView name : {QLatin1StringView("script"), QLatin1StringView("style")}) {
        const QString open = u'<' + name;
        const QString close = QStringLiteral("</") + name;
        qsizetype from = 0;
        for (;;) {
            const qsizetype start = html.indexOf(open, from, Qt::CaseInsensitive);
            if (start < 0)
                break;
            const qsizetype after = start + open.size();
            if (after < html.size() && FeedMarkup::IsAsciiLetter(html[after])) {
                from = after; // "<scripts>", "<styled>": another element
                continue;
            }
            const qsizetype end = html.indexOf(close, after, Qt::CaseInsensitive);
            const qsizetype endTag = end < 0 ? -1 : html.indexOf(u'>', end);
            html.remove(start, (endTag < 0 ? html.size() : endTag + 1) - start);
            from = start;
        }
    }
    return html;
}

} // namespace

QString FeedMarkup::CutSummary(QString text) {
    constexpr qsizetype most = FeedReader::SummaryLength;
    if (text.size() <= most)
        return text;
    qsizetype keep = most - 1;
    if (text[keep - 1].isHighSurrogate())
        --keep; // never half a character
    text.truncate(keep);
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    text += QChar(0x2026);
    return text;
}

QString FeedMarkup::SummaryText(QString html) {
    return CutSummary(CollapseBlanks(HtmlToText(WithoutScripts(std::move(html)))));
}
