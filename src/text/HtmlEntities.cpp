#include "text/HtmlEntities.h"

#include "text/TextOps.h"

namespace {
struct Replacement {
    const char16_t* entity;
    const char16_t* text;
};
constexpr Replacement kEntities[] = {
    {u"&nbsp;", u" "},  {u"&uuml;", u"ü"},   {u"&Uuml;", u"Ü"},  {u"&auml;", u"ä"},
    {u"&Auml;", u"Ä"},  {u"&ouml;", u"ö"},   {u"&Ouml;", u"Ö"},  {u"&szlig;", u"ß"},
    {u"&quot;", u"\""}, {u"&eacute;", u"é"}, {u"&raquo;", u"»"}, {u"&laquo;", u"«"},
    {u"&lt;", u"<"},    {u"&gt;", u">"},     {u"&amp;", u"&"},   {u"&agrave;", u"à"},
};
} // namespace

void HtmlEntities::Decode(QString& text) {
    // Every entity begins with "&", and no replacement brings one in that was
    // not there ("&amp;" leaves one): without an "&" nothing can change.
    if (!text.contains(QLatin1Char('&')))
        return;
    for (const Replacement& r : kEntities) {
        if (!text.contains(QLatin1Char('&')))
            return;
        TextOps::ReplaceAll(text, QStringView(r.entity), QStringView(r.text));
    }
}
