/*
 * Turns the bytes of a test input into a feed page, with no randomness, so that the same bytes
 * give the same page again. PageFromInput reads the first byte as a mode: loose pieces in a row,
 * pieces put between the parts of a fixed feed, a generated feed, or a generated feed with one
 * piece inserted; other inputs are taken as the page itself. For generated feeds one ByteSource is
 * handed from GeneratedFeed to AppendItem and AppendContent, and each decision takes the next byte
 * from it. The order of these reads is therefore part of the input format: a read added or removed
 * changes what saved inputs stand for.
 */
#pragma once
// Feeds made of markup pieces for comparing the feed reader with the reference
// reader (tests/fuzz/feeddiff_fuzz.cpp, feedreader_test): roots, channels,
// items and entries with titles, links, guids and xml:base, CDATA, comments,
// processing instructions, a document type, and the broken forms of each.
#include <QByteArray>
#include <QList>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>

namespace FeedPieces {

// A byte chooses a piece by its position, so moving or inserting entries changes what saved inputs
// mean. The literal near the end is written in two halves because two question marks followed by
// ">" form a trigraph, which some compilers replace by a brace.
inline const char* const kPieces[] = {"<rss version=\"2.0\">",
                                      "</rss>",
                                      "<channel>",
                                      "</channel>",
                                      "<channel xml:base=\"/sub/\">",
                                      "<item>",
                                      "</item>",
                                      "<item/>",
                                      "<rss:item>",
                                      "</rss:item>",
                                      "<item xml:base='a/b/'>",
                                      "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">",
                                      "</rdf:RDF>",
                                      "<item rdf:about=\"http://x.example/about\">",
                                      "<feed xmlns=\"http://www.w3.org/2005/Atom\">",
                                      "</feed>",
                                      "<entry>",
                                      "</entry>",
                                      "<atom:entry>",
                                      "</atom:entry>",
                                      "<entry xml:base=\"http://e.example/d/\">",
                                      "<title>",
                                      "</title>",
                                      "<title type=\"html\">",
                                      "<link>",
                                      "</link>",
                                      "<link href=\"p/1\"/>",
                                      "<link rel=\"alternate\" href=\"/q?a=1&amp;b=2\"/>",
                                      "<link rel=\"self\" href=\"s\"/>",
                                      "<guid>",
                                      "</guid>",
                                      "<guid isPermaLink=\"false\">",
                                      "<description>",
                                      "</description>",
                                      "<![CDATA[",
                                      "]]>",
                                      "<!--",
                                      "-->",
                                      "<!-- <item><title>in a comment</title></item> -->",
                                      "<![CDATA[<item><title>in CDATA</title></item>]]>",
                                      "<?pi data?>",
                                      "<?xml version=\"1.0\"?>",
                                      "<!DOCTYPE rss [<!ENTITY x \"y\">]>",
                                      "<!DOCTYPE rss>",
                                      "Meldung",
                                      " ",
                                      "\n",
                                      "\r\n",
                                      "\t",
                                      "B\xC3\xB6rse",
                                      "&amp;",
                                      "&lt;b&gt;",
                                      "&auml;",
                                      "&#8364;",
                                      "&#x20AC;",
                                      "&amp;auml;",
                                      "&",
                                      "<",
                                      ">",
                                      "/>",
                                      "\"",
                                      "'",
                                      "=",
                                      "/",
                                      "http://news.example/a",
                                      "artikel/1.html",
                                      "#frag",
                                      "?x=1",
                                      "<b>",
                                      "</b>",
                                      "<a x='>'>",
                                      "<a x=\">\"/>",
                                      "<!",
                                      "<!-",
                                      "<?",
                                      "]]",
                                      "--",
                                      "<x",
                                      "</x>",
                                      "<x>",
                                      "<item >",
                                      "</item >",
                                      "< item>",
                                      "<item\"x\">",
                                      "<item a=\"1\" a=\"2\">",
                                      "\xF0\x9F\x93\x88",
                                      "<channel/>",
                                      "<entry/>",
                                      "<item><title>t</title><link>l</link></item>",
                                      "<entry><title>e</title><link href=\"h\"/></entry>",
                                      "<!ELEMENT x ANY>",
                                      "<!DOCTYPE x>",
                                      "<!--->",
                                      "<!---->",
                                      "<?"
                                      "?>",
                                      "<?x?>"};
constexpr size_t kPieceCount = std::size(kPieces);

// A feed that is well-formed and has a few of everything, for mode 2.
inline const char* const kFeedParts[] = {
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n",
    "<rss version=\"2.0\" xml:base=\"http://r.example/x/\">",
    "<channel>",
    "<title>Kanal</title><link>http://r.example/</link>\n",
    "<item><title>Eins &amp; zwei</title><link>/eins</link><guid>g1</guid></item>\n",
    "<item><title><![CDATA[Zwei <b>fett</b>]]></title><link>zwei.html</link></item>\n",
    "<!-- zwischen -->\n",
    "<item xml:base=\"sub/\"><title>Drei</title><guid isPermaLink=\"true\">drei</guid></item>\n",
    "<item><description>ohne Titel</description><link>http://r.example/vier</link></item>\n",
    "</channel>",
    "</rss>\n"};
constexpr size_t kFeedPartCount = std::size(kFeedParts);

// The 96 pieces can each be reached by a byte, the first 64 through three values and the others
// through two. Byte 100 gives piece 4, the channel with an xml:base.
inline void AppendPiece(QByteArray& out, uint8_t byte) {
    out += kPieces[byte % kPieceCount];
}

// Takes the input's bytes one at a time; 0 once they are used up.
class ByteSource {
public:
    // Keeps the pointer and copies nothing, so the input has to outlive the source.
    ByteSource(const uint8_t* data, size_t size) : data(data), size(size) {}
    // The zeros after the end make each later choice the first one, and counts taken with Below
    // become 0, which lets the generators come to an end on short inputs.
    uint8_t Next() { return pos < size ? data[pos++] : 0; }
    // n must not be 0, and above 256 the upper values could not be reached. Low values are
    // slightly more frequent when n does not divide 256.
    int Below(int n) { return Next() % n; }
    bool Empty() const { return pos >= size; }

private:
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
};

// Uses up one byte even if the choices are equal. The list must not be empty, as Below would
// divide by zero. The pointer stays valid after the call because the callers pass string literals.
inline const char* Pick(ByteSource& in, std::initializer_list<const char*> choices) {
    return choices.begin()[in.Below(int(choices.size()))];
}

// Character data as a feed writes it: text, references, CDATA, comments,
// markup of HTML escaped or inside CDATA, and some nested elements.
inline void AppendContent(QByteArray& out, ByteSource& in, int depth) {
    const int pieces = in.Below(5);
    for (int i = 0; i < pieces; ++i) {
        switch (in.Below(8)) {
        case 0:
            out += Pick(in, {"Meldung", "B\xC3\xB6rse", "  a\n\tb ", "http://x.example/p", "/wurzel",
                             "rel/a b", "\xF0\x9F\x93\x88", "M\xC3\xA4rkte?x=1#f"});
            break;
        case 1:
            // Besides ordinary references there are doubly escaped ones, one to character 0 and
            // one whose name is not known, as readers easily differ on these.
            out += Pick(in, {"&amp;", "&lt;b&gt;fett&lt;/b&gt;", "&auml;", "&#8364;", "&#x41;", "&amp;auml;",
                             "&nbsp;", "&#0;", "&unbekannt;"});
            break;
        case 2:
            // The tags inside CDATA are text. A reader that looks for "<item>" without tracking
            // CDATA would find an item too many; the comments in the next case test the same.
            out += Pick(in, {"<![CDATA[a < b & c]]>", "<![CDATA[<item><title>x</title></item>]]>",
                             "<![CDATA[]]>", "<![CDATA[ <b>fett</b> ]]>"});
            break;
        case 3:
            out += Pick(in, {"<!-- Kommentar -->", "<!-- <item> -->", "<!---->", "<!-- </item> -->"});
            break;
        case 4:
            if (depth < 4) {
                // The name is chosen once and used for both tags; a second Pick would take another
                // byte and could close a different element.
                const char* name = Pick(in, {"b", "x:y", "item", "title", "link"});
                out += QByteArray("<") + name + ">";
                AppendContent(out, in, depth + 1);
                out += QByteArray("</") + name + ">";
            }
            break;
        case 5:
            // The ">" inside the quoted attribute must not end the tag.
            out += Pick(in, {"<br/>", "<img src=\"a>b\"/>", "<?pi x?>"});
            break;
        default:
            out += Pick(in, {" ", "\n", "\r\n", "Text"});
            break;
        }
    }
}

inline void AppendItem(QByteArray& out, ByteSource& in, bool atom) {
    // "item" stands twice in the list to make it twice as frequent as "rss:item".
    const char* name = atom ? Pick(in, {"entry", "atom:entry"}) : Pick(in, {"item", "rss:item", "item"});
    out += QByteArray("<") + name;
    if (in.Below(3) == 0)
        out += Pick(in, {" xml:base=\"sub/\"", " xml:base=\"http://b.example/c/\"",
                         " rdf:about=\"http://r.example/a\"", " rdf:about=\"rel\"", " a='>'"});
    // Zero also comes from a used-up input, so an item begun at the very end is written as an
    // empty element without children.
    if (in.Below(12) == 0) {
        out += "/>";
        return;
    }
    out += ">";
    const int children = in.Below(6);
    for (int i = 0; i < children; ++i) {
        // Titles take two of the seven values and loose content the last two, so an item may have
        // several titles or none.
        const int kind = in.Below(7);
        if (kind == 0 || kind == 1) {
            static const char* const titles[] = {"<title>", "<title type=\"html\">", "<title type=\"text\">",
                                                 "<dc:title>"};
            // Form 3 is the prefixed title and needs its own end tag; the other three share one.
            const int form = in.Below(4);
            out += titles[form];
            AppendContent(out, in, 1);
            out += form == 3 ? "</dc:title>" : "</title>";
        } else if (kind == 2) {
            // An Atom link carries its address in href, put together from an opening, a value and
            // the closing quote. An RSS link carries it as content, which can hold references,
            // CDATA and nested elements.
            if (atom) {
                out += Pick(in, {"<link href=\"", "<link rel=\"alternate\" href=\"",
                                 "<link rel=\"self\" href=\"", "<link rel=\" alternate \" href=\""});
                out += Pick(in, {"p/1", "/root", "http://a.example/x", " spaced ", "?q=1&amp;r=2", ""});
                out += "\"/>";
            } else {
                out += "<link>";
                AppendContent(out, in, 1);
                out += "</link>";
            }
        } else if (kind == 3) {
            out += Pick(in, {"<guid>", "<guid isPermaLink=\"false\">", "<guid isPermaLink=\" FALSE \">",
                             "<guid isPermaLink=\"true\">"});
            AppendContent(out, in, 1);
            out += "</guid>";
        } else if (kind == 4) {
            out += "<description>";
            AppendContent(out, in, 1);
            out += "</description>";
        } else {
            AppendContent(out, in, 1);
        }
    }
    out += QByteArray("</") + name + ">";
}

// A well-formed feed of any of the three kinds, its shape chosen by the input.
inline QByteArray GeneratedFeed(ByteSource& in) {
    QByteArray out;
    if (in.Below(2))
        out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    if (in.Below(4) == 0)
        out += Pick(in, {"<!-- vorne -->", "<!DOCTYPE rss [<!ENTITY e \"<item>\">]>", "<!DOCTYPE rss>\n"});
    // 0 and 1 give rss, 2 the RDF form, 3 Atom, and 4 an html root, which is no feed, around the
    // same kinds of parts.
    const int kind = in.Below(5);
    const bool atom = kind == 3;
    // The byte is taken for each kind, also where the root is replaced just below. Without this
    // read the bytes after it would shift by one decision.
    const char* root = Pick(in, {"rss", "rss"});
    if (kind == 2)
        root = "rdf:RDF";
    else if (atom)
        root = in.Below(2) ? "feed" : "atom:feed";
    else if (kind == 4)
        root = "html";
    out += QByteArray("<") + root;
    if (in.Below(3) == 0)
        out += Pick(in, {" xml:base=\"http://base.example/r/\"", " xml:base=\"rel/\"", " version=\"2.0\""});
    out += ">";
    const int parts = 1 + in.Below(8);
    bool inChannel = false;
    // Remembers the end tag that fits the channel opened last, since the prefixed form closes
    // differently.
    const char* channelEnd = "</channel>";
    // Between 1 and 8 parts, but no new part begins after the input has run out; otherwise the
    // zeros would go on choosing case 0.
    for (int i = 0; i < parts && !in.Empty(); ++i) {
        switch (in.Below(9)) {
        case 0:
            // At most one channel is open at a time and Atom feeds get none here, so one flag is
            // enough to keep the tags paired. Whatever is still open is closed after the loop.
            if (!atom && !inChannel) {
                static const char* const channels[] = {"<channel>", "<channel xml:base=\"chan/\">",
                                                       "<rss:channel>"};
                const int form = in.Below(3);
                out += channels[form];
                channelEnd = form == 2 ? "</rss:channel>" : "</channel>";
                inChannel = true;
            }
            break;
        case 1:
            if (inChannel) {
                out += channelEnd;
                inChannel = false;
            }
            break;
        case 2:
            // Items and entries that lie deeper than a feed's own, inside an image or an unknown
            // element, to show whether both readers treat the nesting alike.
            out += Pick(in, {"<title>Kanal</title>", "<image><item><title>Bild</title></item></image>",
                             "<other><entry><title>tief</title></entry></other>", "<channel/>"});
            break;
        case 3:
            out += Pick(in, {"\n", " ", "<!-- zwischen -->", "Text", "<?pi?>", "<![CDATA[x]]>"});
            break;
        default:
            // One item in six is of the other kind, such as an entry in an rss feed. If the byte
            // that chose this case was the last, the zeros select the other kind too: an rss feed
            // then ends with an empty entry that has xml:base="sub/".
            AppendItem(out, in, in.Below(6) == 0 ? !atom : atom);
            break;
        }
    }
    if (inChannel)
        out += channelEnd;
    out += QByteArray("</") + root + ">";
    // Text, a comment or a second root after the end of the first. A used-up input gives 0 twice
    // and so ends the page with a newline.
    if (in.Below(4) == 0)
        out += Pick(
            in, {"\n", "<!-- hinten -->", "<rss><item><title>zweite Wurzel</title></item></rss>", "rest"});
    return out;
}

// The page an input stands for (see feeddiff_fuzz.cpp).
inline QString PageFromInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    // The size is tested first, so an empty input is not read. For other first bytes the whole
    // input is the page, that byte included.
    if (size == 0 || data[0] < 1 || data[0] > 4)
        return QString::fromUtf8(bytes, qsizetype(size));
    QByteArray out;
    if (data[0] == 3 || data[0] == 4) {
        // A generated feed; with 4, the last two bytes put one piece (or a NUL)
        // at a place in it.
        const size_t tail = data[0] == 4 && size >= 3 ? 2 : 0;
        // The two tail bytes are kept away from the generator. The feed is thus the same as in
        // mode 3 without them, and only the inserted piece differs. Inputs under three bytes have
        // no tail and behave as in mode 3.
        ByteSource in(data + 1, size - 1 - tail);
        out = GeneratedFeed(in);
        if (tail) {
            // Scales the byte to the length: in a feed of 400 bytes, 128 gives place 200 and 255
            // gives 398. The place counts bytes, so it can fall inside a tag or a multi-byte
            // character.
            const qsizetype at = qsizetype(data[size - 2]) * out.size() / 256;
            const uint8_t piece = data[size - 1];
            // The NUL needs an array of length 1, because a C string would end before it and
            // insert nothing.
            out.insert(at, piece == 255 ? QByteArray(1, '\0') : QByteArray(kPieces[piece % kPieceCount]));
        }
        return QString::fromUtf8(out);
    }
    if (data[0] == 1) {
        for (size_t i = 1; i < size; ++i)
            AppendPiece(out, data[i]);
        return QString::fromUtf8(out);
    }
    // Pairs of bytes: the part after which to insert, then the piece. A byte
    // 255 as the place inserts a NUL there.
    const qsizetype partCount = qsizetype(kFeedPartCount);
    QList<QByteArray> inserts(partCount);
    // A single byte left at the end has no partner and is ignored.
    for (size_t i = 1; i + 1 < size; i += 2) {
        // Several pieces for the same part are joined in input order. As 255 % 11 is 2, the NUL
        // lands after the opening channel tag, and the second byte of that pair has no effect.
        QByteArray& at = inserts[qsizetype(data[i] % kFeedPartCount)];
        if (data[i] == 255)
            at += '\0';
        else
            AppendPiece(at, data[i + 1]);
    }
    // Pieces go behind a part and never before the first, so the XML declaration stays at the very
    // start of the page.
    for (size_t k = 0; k < kFeedPartCount; ++k)
        out += QByteArray(kFeedParts[k]) + inserts[qsizetype(k)];
    return QString::fromUtf8(out);
}

// One of a few feed addresses, chosen by the input's length.
inline QString FeedUrlFor(const uint8_t*, size_t size) {
    static const char* const urls[] = {"http://fuzz.example/feeds/rss.xml", "", "relative/feed.xml",
                                       "https://user@h.example:8443/a/b?c=d"};
    // The content plays no part: an input of 5 bytes gets the empty address, 6 the relative one.
    // Addresses without a host show how links resolve when the base does not help.
    return QString::fromLatin1(urls[size % std::size(urls)]);
}

} // namespace FeedPieces
