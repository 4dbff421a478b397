#pragma once
#include "text/TextOps.h"

#include <QString>

// The record entities replaced as the language defines it: sixteen passes,
// each replacing every occurrence of one entity over the whole text, in their
// fixed order. The interpreter does it in one pass; the tests and the fuzzer
// check that both give the same text.
inline void DecodeSequentially(QString& text) {
    static const char16_t* const kPasses[][2] = {
        {u"&nbsp;", u" "},      {u"&uuml;", u"\u00fc"},   {u"&Uuml;", u"\u00dc"},  {u"&auml;", u"\u00e4"},
        {u"&Auml;", u"\u00c4"}, {u"&ouml;", u"\u00f6"},   {u"&Ouml;", u"\u00d6"},  {u"&szlig;", u"\u00df"},
        {u"&quot;", u"\""},     {u"&eacute;", u"\u00e9"}, {u"&raquo;", u"\u00bb"}, {u"&laquo;", u"\u00ab"},
        {u"&lt;", u"<"},        {u"&gt;", u">"},          {u"&amp;", u"&"},        {u"&agrave;", u"\u00e0"},
    };
    for (const auto& pass : kPasses)
        TextOps::ReplaceAll(text, QStringView(pass[0]), QStringView(pass[1]));
}
