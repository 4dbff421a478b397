/*
 * Looks for characters of a set in a text, from the front with Span or from the back with
 * LastBefore. The constructor settles the way once: more than eight characters get a bit table,
 * which Contains then prefers to searching members.
 */
#include "text/CharSet.h"

namespace {
constexpr qsizetype kShortSet = 8;
}

CharSet::CharSet(QStringView set) : members(set.toString()) {
    if (set.size() > kShortSet) {
        auto table = std::make_shared<std::array<std::uint64_t, 1024>>();
        table->fill(0);
        // One bit per UTF-16 unit, 1024 * 64 = 65536 in all: 'A' (65) is bit 1 of word 1.
        for (QChar c : set)
            (*table)[c.unicode() >> 6] |= std::uint64_t(1) << (c.unicode() & 63);
        bits = std::move(table);
    }
}

bool CharSet::Contains(QChar c) const {
    if (bits)
        return ((*bits)[c.unicode() >> 6] >> (c.unicode() & 63)) & 1;
    return members.contains(c);
}

qsizetype CharSet::Span(QStringView text) const {
    if (members.isEmpty())
        return text.size();
    if (members.size() == 1) {
        const qsizetype p = text.indexOf(members[0]);
        return p < 0 ? text.size() : p;
    }
    for (qsizetype i = 0; i < text.size(); ++i)
        if (Contains(text[i]))
            return i;
    return text.size();
}

qsizetype CharSet::LastBefore(QStringView text, qsizetype end) const {
    if (members.isEmpty() || end <= 0)
        return -1;
    if (members.size() == 1)
        return text.first(end).lastIndexOf(members[0]);
    for (qsizetype i = end - 1; i >= 0; --i)
        if (Contains(text[i]))
            return i;
    return -1;
}
