#pragma once
// Windows-1252, the 8-bit code page of the program's files and of pages that
// declare no other character set. Bytes 0x80 to 0x9F that the code page leaves
// undefined become the C1 control of the same value, as Windows converts them.

#include <QByteArray>
#include <QString>

namespace Cp1252 {

QString Decode(const char* bytes, qsizetype size);
inline QString Decode(const QByteArray& bytes) {
    return Decode(bytes.constData(), bytes.size());
}

// Appends the characters of the bytes to out.
void AppendDecoded(QString& out, const char* bytes, qsizetype size);

// The bytes of the text when the code page holds every one of its characters;
// false (and out undefined) when it does not.
bool EncodeExactly(QStringView text, QByteArray& out);

// A character the code page cannot represent is written as "?".
QByteArray Encode(QStringView text);

// The byte of the character, -1 when the code page has none.
int ByteOf(QChar c);

// The bytes as UTF-8; text that is all ASCII comes back as it is (shared).
QByteArray ToUtf8(const QByteArray& bytes);

// True when every character of the text has a byte in the code page.
bool CanEncode(QChar c);

} // namespace Cp1252
