#pragma once
#include <QString>

// One item of a stored or imported list, in list order: a category heading
// with its name, or a security with its symbol as written.
struct CategoryOrSymbol {
    bool isCategory = false;
    QString text; // the heading's name, or the symbol

    bool operator==(const CategoryOrSymbol&) const = default;
};
