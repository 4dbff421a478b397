#pragma once
#include <QStringView>

// The named character entities of HTML 4 (its three entity sets: Latin-1,
// symbols and Greek, special characters), 252 names, case-sensitive.
class HtmlNamedEntities {
public:
    struct Entry {
        const char* name;
        char32_t codePoint;
    };

    virtual ~HtmlNamedEntities() = default;

    // The code point of the entity with that name (without "&" and ";"); 0 for
    // a name HTML 4 does not define.
    static char32_t Lookup(QStringView name);
    // The whole table, sorted by name.
    static const Entry* Begin();
    static const Entry* End();
    static qsizetype Count() { return End() - Begin(); }
    // The longest name ("thetasym"), a bound for scanning a reference.
    static constexpr int MaxNameLength = 8;
};
