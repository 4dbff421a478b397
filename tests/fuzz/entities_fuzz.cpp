// Fuzzes the one-pass decoding of the page scripts' record entities against
// the sixteen passes it replaces (tests/support/SequentialEntities.h).
// Input: a text built from pieces, so that entity names, their parts and
// "&amp;" chains come up often: a byte below 0xE0 picks a piece, and any
// other byte is followed by two bytes of a UTF-16 unit taken as it is.

#include "SequentialEntities.h"
#include "text/HtmlEntities.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace {
const char16_t* const kPieces[] = {
    u"&",       u";",       u"amp;",   u"&amp;",  u"agrave;", u"&agrave;", u"&nbsp;", u"&uuml;",
    u"&Uuml;",  u"&auml;",  u"&Auml;", u"&ouml;", u"&Ouml;",  u"&szlig;",  u"&quot;", u"&eacute;",
    u"&raquo;", u"&laquo;", u"&lt;",   u"&gt;",   u"lt;",     u"nbsp",     u"a",      u"g",
    u" ",       u"&AMP;",   u"&amp",   u"&#228;", u"\u00e0",  u"x",        u"&&",     u"grave;",
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QString text;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] < 0xE0) {
            text += QStringView(kPieces[data[i] % std::size(kPieces)]);
        } else if (i + 2 < size) {
            text += QChar(char16_t(data[i + 1] | (data[i + 2] << 8)));
            i += 2;
        }
    }
    QString expected = text;
    DecodeSequentially(expected);
    QString actual = text;
    HtmlEntities::Decode(actual);
    if (actual != expected) {
        std::fprintf(stderr, "entities_fuzz: one pass gives \"%s\", the passes \"%s\"\n",
                     actual.toUtf8().constData(), expected.toUtf8().constData());
        std::abort();
    }
    return 0;
}
