#pragma once
// The text operations that the page-script language, the watch list and the
// file formats rely on. They differ from Qt's own on purpose: blanks are only
// the six C-locale white-space characters, case is changed per character so
// that a text keeps its length, and an empty search text is found at once.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <optional>

namespace TextOps {

// Which characters count as blanks. The program's own texts and the page
// scripts use the six of the C locale (space, tab, LF, vertical tab, form
// feed, CR; not U+00A0); HTML's white space lacks the vertical tab, XML's
// also the form feed.
enum class Blanks { CLocale, Html, Xml };

constexpr bool IsBlankCode(char32_t u, Blanks which) {
    switch (u) {
    case U' ':
    case U'\t':
    case U'\n':
    case U'\r':
        return true;
    case U'\f':
        return which != Blanks::Xml;
    case U'\v':
        return which == Blanks::CLocale;
    default:
        return false;
    }
}
constexpr bool IsBlank(QChar c, Blanks which = Blanks::CLocale) {
    return IsBlankCode(c.unicode(), which);
}
constexpr bool IsBlank(char c, Blanks which = Blanks::CLocale) {
    return IsBlankCode(static_cast<unsigned char>(c), which);
}

QStringView TrimLeft(QStringView text);
QStringView TrimRight(QStringView text);
QString Trim(QStringView text);

// One character at a time, so "ß" stays "ß" and the length never changes.
QString ToUpper(QStringView text);
// ToUpper, sharing the text when no character changes (the usual case for
// symbols, which are written in capitals).
QString ToUpperShared(const QString& text);
// No character of the text changes under ToUpper.
bool IsUpper(QStringView text);
// The text upper-cased without a copy where none is needed: the text itself
// when no character changes, else ToUpper(text) kept in storage.
QStringView UpperView(const QString& text, QString& storage);
QString ToLower(QStringView text);

// A signed decimal number from the start of the text: blanks skipped, an
// optional sign, then digits. No digits read as 0. Saturates at the 32-bit
// limits as the C library's conversion to long does on a 32-bit system.
qint32 ReadNumber(QStringView text);

// Every occurrence, left to right without overlap; an empty pattern replaces
// nothing. Returns the number of replacements.
qsizetype ReplaceAll(QString& text, QStringView pattern, QStringView replacement);

// Deletes, again and again, the first occurrence of open together with the
// text up to and including the first occurrence of close that begins at or
// behind it, until open no longer occurs or close does not follow it (that
// rest stays as it is). One pass over the text with the same result as
// searching from the start after every deletion. Returns the new text, or
// nothing when nothing was deleted.
std::optional<QString> RemoveBetween(QStringView text, QStringView open, QStringView close);
// The same over bytes (a page of one byte per character).
std::optional<QByteArray> RemoveBetween(QByteArrayView text, QByteArrayView open, QByteArrayView close);
// The same on the part of text from start on, written over that part where it
// lies, so that a large text is neither copied nor allocated anew; start then
// tells where the edited part begins (the part in front of the first deletion
// may have moved back instead of the rest forth). A text that another also
// holds is left to it: text becomes a copy of the edited part and start 0.
// Returns whether anything was deleted.
bool RemoveBetweenInPlace(QString& text, qsizetype& start, QStringView open, QStringView close);
bool RemoveBetweenInPlace(QByteArray& text, qsizetype& start, QByteArrayView open, QByteArrayView close);

} // namespace TextOps
