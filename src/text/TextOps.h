#pragma once
// The text operations that the page-script language, the watch list and the
// file formats rely on. They differ from Qt's own on purpose: blanks are only
// the six C-locale white-space characters, case is changed per character so
// that a text keeps its length, and an empty search text is found at once.

#include <QString>
#include <QStringView>

namespace TextOps {

// Space, tab, LF, vertical tab, form feed and CR. Not U+00A0.
inline bool IsBlank(QChar c) {
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\n' || u == u'\v' || u == u'\f' || u == u'\r';
}

QStringView TrimLeft(QStringView text);
QStringView TrimRight(QStringView text);
QString Trim(QStringView text);

// One character at a time, so "ß" stays "ß" and the length never changes.
QString ToUpper(QStringView text);
QString ToLower(QStringView text);

// Position of the first occurrence, -1 when there is none; "" is found at 0.
qsizetype Find(QStringView text, QStringView what, qsizetype from = 0);

// Number of characters before the first member of the set; the whole length
// when none occurs (also for an empty set).
qsizetype Span(QStringView text, QStringView set);

// A signed decimal number from the start of the text: blanks skipped, an
// optional sign, then digits. No digits read as 0. Saturates at the 32-bit
// limits as the C library's conversion to long does on a 32-bit system.
qint32 ReadNumber(QStringView text);

// Every occurrence, left to right without overlap; an empty pattern replaces
// nothing. Returns the number of replacements.
qsizetype ReplaceAll(QString& text, QStringView pattern, QStringView replacement);

} // namespace TextOps
