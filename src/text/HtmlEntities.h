#pragma once
#include <QString>

// The fixed list of named entities that page scripts' records are cleaned of.
class HtmlEntities {
public:
    virtual ~HtmlEntities() = default;
    // The sixteen replacements, each over the whole text, in their fixed order
    // ("&amp;" after "&lt;" and "&gt;", before "&agrave;").
    static void Decode(QString& text);
};
