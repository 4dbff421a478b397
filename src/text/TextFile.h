#pragma once
#include <QString>

// Whole-file reading and writing of the program's 8-bit text files
// (Windows-1252, CR LF line ends read as LF).
namespace TextFile {

// Empties text and fills it with the file's characters. Returns the number
// of bytes delivered (a CR LF pair counts as one), or -1 when the file
// cannot be opened (a directory cannot). The file is taken in chunks of
// 254 bytes; a NUL byte ends the text of its chunk, but the count still
// includes the whole chunk.
qint64 ReadAll(const QString& path, QString& text);
// The same, the characters left as their Windows-1252 bytes.
qint64 ReadBytes(const QString& path, QByteArray& bytes);

// Writes the text in Windows-1252 followed by CR LF. An LF inside the text
// is written as CR LF, so that ReadAll gives the text back unchanged; a
// character that Windows-1252 cannot represent is written as "?". Returns
// what the write reported, counted in the text's characters (all of them,
// fewer when the write fell short or failed: 0 on a full disk), or -1 when
// the file cannot be opened.
qint64 WriteAll(const QString& path, const QString& text);

// The same bytes, written to a temporary file beside the target that then
// replaces it (AtomicFile), so that a crash or a full disk never leaves
// half a file. Returns -1 and sets errorText to the German reason when the
// file could not be written; the old file is then as it was.
qint64 WriteAllAtomic(const QString& path, const QString& text, QString* errorText = nullptr);

// The bytes that WriteAll writes for a text.
QByteArray EncodeForWrite(const QString& text);

} // namespace TextFile
