#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <cstdint>
#include <memory>

// A set of characters, as "jumpafter", "jumpbefore" and "writeuntilchar" take
// it. Short sets are searched directly; longer ones through a bit table, so
// that a long set costs no more per page character than a short one.
class CharSet {
public:
    CharSet() = default;
    explicit CharSet(QStringView members);

    bool Contains(QChar c) const;
    // Characters of text before the first member; the whole length when none
    // occurs (and always for an empty set).
    qsizetype Span(QStringView text) const;
    // Index of the last member in text[0, end), -1 when there is none.
    qsizetype LastBefore(QStringView text, qsizetype end) const;

private:
    QString members;
    std::shared_ptr<const std::array<std::uint64_t, 1024>> bits;
};
