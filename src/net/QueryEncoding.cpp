/*
 * Writes text as percent-encoded bytes; both public functions share one loop and differ only in
 * the bytes they feed it, Windows-1252 or UTF-8.
 */
#include "net/QueryEncoding.h"

#include "text/Cp1252.h"

namespace {

bool Unreserved(unsigned char b) {
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
           b == '.' || b == '_' || b == '~';
}

QString PercentEncoded(const QByteArray& bytes) {
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        // Unsigned, because a negative char would make b >> 4 index outside hex; 0xFC gives 15 and
        // 12, so "%FC".
        const unsigned char b = static_cast<unsigned char>(c);
        if (Unreserved(b)) {
            out += QLatin1Char(char(b));
        } else {
            out += QLatin1Char('%');
            out += QLatin1Char(hex[b >> 4]);
            out += QLatin1Char(hex[b & 15]);
        }
    }
    return out;
}

} // namespace

QString EncodeQuerySymbol(const QString& symbol) {
    return PercentEncoded(Cp1252::Encode(symbol));
}

QString EncodeQueryText(const QString& text) {
    return PercentEncoded(text.toUtf8());
}
