/*
 * Turns the bytes of a page, arriving in pieces, into text while working out their character set.
 * Feed holds bytes in pending until Decide has an answer; then the held bytes are decoded and
 * later ones go straight through. Decide asks in a fixed order: byte order mark, Content-Type
 * header, XML declaration, HTML meta tag, the UTF-8 default of XML and JSON, and last
 * Windows-1252. Use records the choice in decided, cp1252 and decoder, on which Decode relies.
 * Finish has to follow the last Feed, because a short page may still be undecided then.
 */
#include "net/PageDecoder.h"

#include "text/Cp1252.h"
#include "text/TextOps.h"

#include <algorithm>
#include <utility>

namespace {

using TextOps::Blanks;
using TextOps::IsBlank;

QByteArray Trimmed(QByteArray s) {
    qsizetype b = 0, e = s.size();
    while (b < e && IsBlank(s[b], Blanks::Html))
        ++b;
    while (e > b && IsBlank(s[e - 1], Blanks::Html))
        --e;
    return s.mid(b, e - b);
}

QByteArray Unquoted(QByteArray s) {
    s = Trimmed(s);
    // The size test keeps a lone quote from serving as both ends, and quotes that do not match
    // stay in place. The second trim removes blanks that stood inside the quotes.
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
        s = s.mid(1, s.size() - 2);
    return Trimmed(s);
}

// The labels that browsers read as Windows-1252.
bool IsCp1252Label(const QByteArray& label) {
    // The comparison is exact, so the label must be trimmed and in lower case already, as Use
    // makes it.
    static const char* const labels[] = {
        "ansi_x3.4-1968", "ascii",        "cp1252",   "cp819",      "csisolatin1",     "ibm819", "iso-8859-1",
        "iso-ir-100",     "iso8859-1",    "iso88591", "iso_8859-1", "iso_8859-1:1987", "l1",     "latin1",
        "us-ascii",       "windows-1252", "x-cp1252"};
    for (const char* l : labels)
        if (label == l)
            return true;
    return false;
}

bool IsUtf8Label(const QByteArray& label) {
    static const char* const labels[] = {
        "unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "utf-8", "utf8", "x-unicode20utf8"};
    for (const char* l : labels)
        if (label == l)
            return true;
    return false;
}

// The value of a name="value" or name=value pair starting at pos; pos moves behind it.
// Returns false at the end of the tag.
bool NextAttribute(const QByteArray& tag, qsizetype& pos, QByteArray& name, QByteArray& value) {
    // A slash separates attributes here, so the closing slash of a self-closed tag is not reported
    // as one.
    while (pos < tag.size() && (IsBlank(tag[pos], Blanks::Html) || tag[pos] == '/'))
        ++pos;
    if (pos >= tag.size())
        return false;
    const qsizetype nameStart = pos;
    // A stray equals sign gives an empty name, but the code below steps over it. A call that
    // returns true has therefore moved pos, and the callers' loops come to an end.
    while (pos < tag.size() && !IsBlank(tag[pos], Blanks::Html) && tag[pos] != '=' && tag[pos] != '/')
        ++pos;
    name = tag.mid(nameStart, pos - nameStart).toLower();
    value.clear();
    while (pos < tag.size() && IsBlank(tag[pos], Blanks::Html))
        ++pos;
    // An attribute without a value: in "async charset=x" the first call returns "async" with an
    // empty value, and pos already stands at "charset".
    if (pos >= tag.size() || tag[pos] != '=')
        return true;
    ++pos;
    while (pos < tag.size() && IsBlank(tag[pos], Blanks::Html))
        ++pos;
    if (pos < tag.size() && (tag[pos] == '"' || tag[pos] == '\'')) {
        const char quote = tag[pos++];
        const qsizetype close = tag.indexOf(quote, pos);
        // Without a closing quote the value runs to the end of the tag, and pos goes there too, so
        // the next call returns false.
        const qsizetype end = close < 0 ? tag.size() : close;
        value = tag.mid(pos, end - pos);
        pos = close < 0 ? tag.size() : close + 1;
    } else {
        // Unlike in a name, a slash belongs to an unquoted value, so content=text/html stays
        // whole.
        const qsizetype valueStart = pos;
        while (pos < tag.size() && !IsBlank(tag[pos], Blanks::Html))
            ++pos;
        value = tag.mid(valueStart, pos - valueStart);
    }
    return true;
}

// "text/html; charset=utf-8" -> "utf-8"; the same rule for a meta's content.
QByteArray CharsetParameter(const QByteArray& text) {
    // Both the search and the result use the lower-cased copy: "Charset = UTF-8" gives "utf-8",
    // ready for the label lists.
    const QByteArray lower = text.toLower();
    qsizetype from = 0;
    while (true) {
        const qsizetype at = lower.indexOf("charset", from);
        if (at < 0)
            return {};
        qsizetype pos = at + 7;
        while (pos < lower.size() && IsBlank(lower[pos], Blanks::Html))
            ++pos;
        if (pos < lower.size() && lower[pos] == '=') {
            ++pos;
            while (pos < lower.size() && IsBlank(lower[pos], Blanks::Html))
                ++pos;
            qsizetype end = pos;
            if (end < lower.size() && (lower[end] == '"' || lower[end] == '\'')) {
                const char quote = lower[end];
                const qsizetype close = lower.indexOf(quote, end + 1);
                // An opening quote without its partner gives an empty result, and the search for a
                // character set goes on elsewhere.
                return close < 0 ? QByteArray() : Trimmed(lower.mid(end + 1, close - end - 1));
            }
            while (end < lower.size() && lower[end] != ';' && !IsBlank(lower[end], Blanks::Html))
                ++end;
            return lower.mid(pos, end - pos);
        }
        // This "charset" had no equals sign behind it, so the search continues after the word:
        // "charset; charset=utf-8" still gives "utf-8".
        from = at + 7;
    }
}

} // namespace

PageDecoder::PageDecoder(const QByteArray& contentType) {
    // Noted but not applied yet, because Decide lets a byte order mark in the page overrule it.
    headerCharset = CharsetOfContentType(contentType);
    const qsizetype semicolon = contentType.indexOf(';');
    // Parameters are cut off and case is levelled: "Text/HTML; charset=x" becomes "text/html".
    const QByteArray media = Trimmed(semicolon < 0 ? contentType : contentType.left(semicolon)).toLower();
    // A page that does not say what it is might be HTML; one that says it is
    // something else is not searched for a <meta>.
    htmlPage = media.isEmpty() || media == "text/html" || media == "application/xhtml+xml";
    // XML without a declared encoding is UTF-8 (a feed served as
    // application/rss+xml with no charset and no declaration, say), and JSON
    // is UTF-8 whatever it declares not (a search answer as application/json).
    utf8ByDefault = media.endsWith("/xml") || media.endsWith("+xml") || media == "application/json" ||
                    media.endsWith("+json");
}

QByteArray PageDecoder::CharsetOfContentType(const QByteArray& contentType) {
    const qsizetype semicolon = contentType.indexOf(';');
    if (semicolon < 0)
        return {};
    // The media type is left out, so the word is looked for in the parameters alone.
    return CharsetParameter(contentType.mid(semicolon + 1));
}

// No value means that no complete declaration was found and Decide should ask its next source. A
// declaration that names no encoding is an answer in itself: UTF-8, the default of XML.
std::optional<QByteArray> PageDecoder::XmlDeclarationEncoding(const QByteArray& start) {
    // The blank keeps an xml-stylesheet instruction from passing for a declaration, and the size
    // test ensures that there is a sixth byte to look at.
    if (!start.startsWith("<?xml") || start.size() < 6 || !IsBlank(start[5], Blanks::Html))
        return std::nullopt;
    const qsizetype end = start.indexOf("?>");
    if (end < 0)
        return std::nullopt;
    const QByteArray decl = start.mid(5, end - 5);
    qsizetype pos = 0;
    QByteArray name, value;
    while (NextAttribute(decl, pos, name, value))
        if (name == "encoding")
            return Unquoted(value).toLower();
    return QByteArray("utf-8");
}

QByteArray PageDecoder::MetaCharset(const QByteArray& start) {
    const QByteArray lower = start.toLower();
    qsizetype pos = 0;
    while (pos < lower.size()) {
        const qsizetype lt = lower.indexOf('<', pos);
        if (lt < 0)
            break;
        // A comment is skipped whole, so a meta tag inside it does not count; one that is still
        // open at the end of the searched bytes ends the search.
        if (lower.mid(lt, 4) == "<!--") {
            const qsizetype close = lower.indexOf("-->", lt + 4);
            if (close < 0)
                break;
            pos = close + 3;
            continue;
        }
        // Without the look at the next character, a tag named metadata would be taken for a meta
        // tag.
        if (lower.mid(lt, 5) == "<meta" && lt + 5 < lower.size() &&
            (IsBlank(lower[lt + 5], Blanks::Html) || lower[lt + 5] == '/')) {
            const qsizetype gt = lower.indexOf('>', lt);
            if (gt < 0)
                break; // the tag runs past what was looked at
            const QByteArray tag = lower.mid(lt + 5, gt - lt - 5);
            qsizetype at = 0;
            QByteArray name, value, charset, content;
            bool contentTypeEquiv = false;
            // Attributes are collected first and judged after the loop, because content may stand
            // before http-equiv. With content="text/html; charset=utf-8" and
            // http-equiv="Content-Type" the result is "utf-8" in either order; the content of
            // other meta tags, such as a description, is ignored.
            while (NextAttribute(tag, at, name, value)) {
                if (name == "charset" && charset.isEmpty())
                    charset = Trimmed(value);
                else if (name == "http-equiv")
                    contentTypeEquiv = Trimmed(value) == "content-type";
                else if (name == "content" && content.isEmpty())
                    content = value;
            }
            if (!charset.isEmpty())
                return charset;
            if (contentTypeEquiv) {
                const QByteArray fromContent = CharsetParameter(content);
                if (!fromContent.isEmpty())
                    return fromContent;
            }
            pos = gt + 1;
            continue;
        }
        pos = lt + 1;
    }
    return {};
}

// Tries UTF-8, then the labels read as Windows-1252, then Qt's own decoders by name. A page
// labelled "iso-8859-1" is therefore reported as "windows-1252", and so is one whose label Qt does
// not know.
void PageDecoder::Use(const QByteArray& label) {
    const QByteArray l = Trimmed(label).toLower();
    decided = true;
    if (IsUtf8Label(l)) {
        cp1252 = false;
        decoder.emplace(QStringDecoder::Utf8);
        charsetName = QStringLiteral("utf-8");
        return;
    }
    if (!l.isEmpty() && !IsCp1252Label(l)) {
        // Which names Qt can decode depends on how it was built, so the result has to be asked
        // whether it is valid.
        QStringDecoder named(l.constData());
        if (named.isValid()) {
            cp1252 = false;
            decoder.emplace(std::move(named));
            charsetName = QString::fromLatin1(l);
            return;
        }
    }
    cp1252 = true;
    decoder.reset();
    charsetName = QStringLiteral("windows-1252");
}

// Returns false only while further bytes could change the answer; with final set it always gets as
// far as Use.
bool PageDecoder::Decide(bool final) {
    static const char bom[] = "\xEF\xBB\xBF";
    const qsizetype bomPrefix = std::min<qsizetype>(pending.size(), 3);
    // Compares as many bytes as there are, up to three. When just EF BB has arrived it may be the
    // start of a mark, so even a character set from the header waits for the third byte. At the
    // end of the page such a fragment counts as ordinary bytes.
    if (pending.left(bomPrefix) == QByteArray(bom, bomPrefix)) {
        if (pending.size() >= 3) {
            // The mark is not part of the text, so it leaves pending before the caller decodes the
            // rest.
            pending.remove(0, 3);
            Use("utf-8");
            return true;
        }
        if (!final)
            return false;
    }
    if (!headerCharset.isEmpty()) {
        Use(headerCharset);
        return true;
    }
    // Declaration and meta tag are looked for in the first SniffBytes bytes, so the decision waits
    // for that many. Finish lifts the wait for a shorter page.
    if (pending.size() < SniffBytes && !final)
        return false;
    const QByteArray start = pending.left(SniffBytes);
    if (const std::optional<QByteArray> xml = XmlDeclarationEncoding(start)) {
        // A declaration in ASCII bytes cannot be true when it names UTF-16.
        Use(xml->startsWith("utf-16") ? QByteArray("utf-8") : *xml);
        return true;
    }
    if (htmlPage) {
        const QByteArray meta = MetaCharset(start);
        if (!meta.isEmpty()) {
            // The tag was found by reading single ASCII bytes, which rules out UTF-16 here as
            // well.
            Use(meta.startsWith("utf-16") ? QByteArray("utf-8") : meta);
            return true;
        }
    }
    if (utf8ByDefault) {
        Use("utf-8");
        return true;
    }
    Use({});
    return true;
}

void PageDecoder::Decode(const char* bytes, qsizetype size, QString& out) {
    if (size == 0)
        return;
    // Qt's decoder keeps an unfinished character between calls: when one piece ends with C3 and
    // the next begins with A4, UTF-8 still gives one character. Windows-1252 needs no such memory,
    // since a byte is a character. Use must have run before, or decoder would hold no value.
    if (cp1252)
        out += Cp1252::Decode(bytes, size);
    else
        out += (*decoder)(QByteArrayView(bytes, size));
}

void PageDecoder::Feed(const char* bytes, qsizetype size, QString& out) {
    if (decided) {
        Decode(bytes, size, out);
        return;
    }
    pending.append(bytes, size);
    if (Decide(false)) {
        // Empties pending in the same step, as the held bytes are not needed once they are
        // decoded.
        const QByteArray held = std::exchange(pending, QByteArray());
        Decode(held.constData(), held.size(), out);
    }
}

// Does nothing when the character set was settled during Feed. Otherwise Decide(true) settles it
// from what is there, even for an empty page, so that CharsetName has an answer.
void PageDecoder::Finish(QString& out) {
    if (!decided) {
        Decide(true);
        const QByteArray held = std::exchange(pending, QByteArray());
        Decode(held.constData(), held.size(), out);
    }
}
