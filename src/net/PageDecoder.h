#pragma once
#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <optional>

// Turns the bytes of one fetched page into text, piece by piece as they
// arrive. The character set is taken in the order browsers use: a UTF-8 byte
// order mark; else the charset of the Content-Type header; else an XML
// declaration at the start of the body (its encoding, UTF-8 when it names
// none); else a <meta charset> or <meta http-equiv="Content-Type"> within the
// first 1,024 bytes of an HTML page; else UTF-8 for XML and JSON (RFC 8259)
// and Windows-1252 for the rest, the code page of the
// historic pages. ISO-8859-1, US-ASCII and names that Qt does not know are
// read as Windows-1252, as browsers read them.
//
// Until the set is known (at most the first 1,024 bytes) the bytes are held
// back; after that every piece is decoded at once. One stateful decoder serves
// the whole page, so that a character split across two pieces comes out whole.
class PageDecoder {
public:
    // contentType: the value of the Content-Type header, empty when there was none.
    explicit PageDecoder(const QByteArray& contentType = {});

    // Decodes what can be decoded of the next piece and appends it to out.
    void Feed(const char* bytes, qsizetype size, QString& out);
    // The end of the page: whatever was held back is decoded and appended.
    void Finish(QString& out);

    // The character set in use, lower case ("windows-1252", "utf-8", ...); empty while undecided.
    QString CharsetName() const { return charsetName; }

    // The charset parameter of a Content-Type value ("" for none), unquoted.
    static QByteArray CharsetOfContentType(const QByteArray& contentType);
    // The encoding named by an XML declaration at the very start of the bytes:
    // "utf-8" when the declaration names none, nullopt when there is no declaration.
    static std::optional<QByteArray> XmlDeclarationEncoding(const QByteArray& start);
    // The charset of the first <meta> that declares one in the bytes, or "".
    static QByteArray MetaCharset(const QByteArray& start);

    static constexpr qsizetype SniffBytes = 1024;

private:
    bool Decide(bool final);
    void Use(const QByteArray& label);
    void Decode(const char* bytes, qsizetype size, QString& out);

    QByteArray headerCharset;
    bool htmlPage = true;
    bool utf8ByDefault = false; // XML or JSON: UTF-8 unless something says otherwise
    QByteArray pending;
    bool decided = false;
    bool cp1252 = true;
    std::optional<QStringDecoder> decoder;
    QString charsetName;
};
