#pragma once
// The named character entities: the page scripts' fixed list of sixteen that
// records are cleaned of, and the 252 names of HTML 4 that the feed reader
// resolves.

#include <QString>
#include <QStringView>

namespace HtmlEntities {

// The sixteen replacements, each over the whole text, in their fixed order
// ("&amp;" after "&lt;" and "&gt;", before "&agrave;").
void Decode(QString& text);

// The named character entities of HTML 4 (its three entity sets: Latin-1,
// symbols and Greek, special characters), 252 names, case-sensitive.
struct Entry {
    const char* name;
    char32_t codePoint;
};

// The code point of the entity with that name (without "&" and ";"); 0 for
// a name HTML 4 does not define.
char32_t Lookup(QStringView name);
// The whole table, sorted by name.
const Entry* Begin();
const Entry* End();
inline qsizetype Count() {
    return End() - Begin();
}
// The longest name ("thetasym"), a bound for scanning a reference.
constexpr int MaxNameLength = 8;

} // namespace HtmlEntities
