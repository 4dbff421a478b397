// The floor for tsdrun: a hand-written extractor of the headlines of a
// Heise-style news page ("<li><a href="LINK">TITLE</a>"), reading the page's
// bytes (Windows-1252) and writing exactly the lines that tsdrun writes for
// heise_pda.tsd: fifteen tab-separated fields, UTF-8, the title in slot 0 and
// the link in slot 1, "\n" and "\r" dropped, the page scripts' entities
// decoded, blanks trimmed, backslash, tab, CR and LF escaped. It knows only
// that one form of page and says so when the page has another.
//
//   handextract PAGE
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Windows-1252 0x80..0x9F as UTF-8 (undefined bytes as the C1 control).
const char* const kHigh[32] = {"\u20AC", "\xC2\x81", "\u201A",   "\u0192", "\u201E", "\u2026", "\u2020",
                               "\u2021", "\u02C6",   "\u2030",   "\u0160", "\u2039", "\u0152", "\xC2\x8D",
                               "\u017D", "\xC2\x8F", "\xC2\x90", "\u2018", "\u2019", "\u201C", "\u201D",
                               "\u2022", "\u2013",   "\u2014",   "\u02DC", "\u2122", "\u0161", "\u203A",
                               "\u0153", "\xC2\x9D", "\u017E",   "\u0178"};

struct Entity {
    std::string_view name;
    unsigned char byte; // the character in Windows-1252
};
const Entity kEntities[] = {{"&nbsp;", ' '},  {"&uuml;", 0xFC},   {"&Uuml;", 0xDC},  {"&auml;", 0xE4},
                            {"&Auml;", 0xC4}, {"&ouml;", 0xF6},   {"&Ouml;", 0xD6},  {"&szlig;", 0xDF},
                            {"&quot;", '"'},  {"&eacute;", 0xE9}, {"&raquo;", 0xBB}, {"&laquo;", 0xAB},
                            {"&lt;", '<'},    {"&gt;", '>'},      {"&amp;", '&'},    {"&agrave;", 0xE0}};

[[noreturn]] void Fail(const char* why) {
    std::fprintf(stderr, "handextract: %s\n", why);
    std::exit(2);
}

bool IsBlank(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr char kHex[] = "0123456789abcdef";

// Windows-1252 to UTF-8 with tsdrun's escapes (TerminalText).
void AppendField(std::string& out, std::string_view text) {
    for (unsigned char c : text) {
        if (c < 0x80) {
            if (c == '\\') {
                out += "\\\\";
            } else if (c == '\t') {
                out += "\\t";
            } else if (c < 0x20 || c == 0x7f) {
                out += "\\x";
                out += kHex[c >> 4];
                out += kHex[c & 15];
            } else {
                out += char(c);
            }
        } else if (c < 0xA0) {
            const char* utf8 = kHigh[c - 0x80];
            if (utf8[0] == '\xC2') { // an undefined byte: the C1 control
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 15];
            } else {
                out += utf8;
            }
        } else {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
    }
}

// Line breaks dropped, the entities replaced, blanks trimmed (the page has no
// "&amp;" followed by another entity's name, so one pass is enough here).
std::string_view Clean(std::string_view raw, std::string& buffer) {
    buffer.clear();
    for (size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '\n' || c == '\r')
            continue;
        if (c == '&') {
            bool replaced = false;
            for (const Entity& e : kEntities) {
                if (raw.substr(i, e.name.size()) == e.name) {
                    buffer += char(e.byte);
                    i += e.name.size() - 1;
                    replaced = true;
                    break;
                }
            }
            if (replaced)
                continue;
        }
        buffer += c;
    }
    std::string_view text = buffer;
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        Fail("usage: handextract PAGE");
    std::FILE* in = std::fopen(argv[1], "rb");
    if (!in)
        Fail("cannot open the page");
    std::string page;
    char chunk[1 << 16];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;)
        page.append(chunk, n);
    std::fclose(in);

    const std::string_view all = page;
    constexpr std::string_view open = "<li><a href=\"";
    std::string out, title;
    out.reserve(page.size());
    for (size_t p = all.find(open); p != std::string_view::npos; p = all.find(open, p)) {
        const size_t linkStart = p + open.size();
        const size_t linkEnd = all.find('"', linkStart);
        const size_t titleStart = linkEnd == std::string_view::npos ? linkEnd : all.find('>', linkEnd);
        const size_t titleEnd =
            titleStart == std::string_view::npos ? titleStart : all.find("</a>", titleStart);
        if (titleEnd == std::string_view::npos)
            Fail("the page has another form");
        const std::string_view link = Clean(all.substr(linkStart, linkEnd - linkStart), title);
        out += '\t';
        std::string linkText(link);
        const std::string_view text = Clean(all.substr(titleStart + 1, titleEnd - titleStart - 1), title);
        AppendField(out, text);
        out += '\t';
        AppendField(out, linkText);
        out.append(12, '\t');
        out += '\n';
        p = titleEnd;
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
