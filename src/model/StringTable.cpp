/*
 * Turns a text number into its string by scanning a constant table, yielding an empty string for
 * unknown numbers.
 */
#include "model/StringTable.h"

#include <QHash>

namespace {
struct Entry {
    int id;
    const char16_t* text;
};
constexpr Entry kTable[] = {
#include "StringTable.inc"
};
} // namespace

QString LoadText(int id) {
    for (const Entry& e : kTable)
        if (e.id == id)
            return QString::fromUtf16(e.text);
    return QString();
}
