/*
 * Scans text or raw bytes for the first character that breaks a request, and words the German
 * message that names it.
 */
#include "net/RequestText.h"

namespace {
bool Breaks(char16_t c) {
    return c == u'\r' || c == u'\n' || c == u'\0';
}
} // namespace

namespace RequestText {

qsizetype Breaker(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i)
        if (Breaks(text[i].unicode()))
            return i;
    return -1;
}

qsizetype Breaker(QByteArrayView bytes) {
    for (qsizetype i = 0; i < bytes.size(); ++i)
        if (Breaks(char16_t(static_cast<unsigned char>(bytes[i]))))
            return i;
    return -1;
}

QString Refusal(const QString& setting, char16_t character) {
    // Anything but CR or LF is called NUL here, so pass only a character that Breaker found.
    const QString what = character == u'\r'   ? QStringLiteral("einen Wagenrücklauf (CR)")
                         : character == u'\n' ? QStringLiteral("einen Zeilenvorschub (LF)")
                                              : QStringLiteral("ein NUL-Zeichen");
    // Both places are filled in one pass, so a "%2" inside setting stays as written.
    return QStringLiteral("%1 enthält %2; so geht keine Anfrage hinaus.").arg(setting, what);
}

} // namespace RequestText
