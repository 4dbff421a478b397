#pragma once
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// The texts of a request (the address, the agent) come from settings a user
// or a downloaded file wrote. A CR or LF in them would end the request line or
// a header early, so that the server reads a second request or a second
// header; a NUL would cut the text short where curl reads it. The fetcher
// refuses such a request before it goes out, naming the setting.
namespace RequestText {
// The first CR, LF or NUL in the text, -1 for none.
qsizetype Breaker(QStringView text);
qsizetype Breaker(QByteArrayView bytes);

// The German refusal: setting names where the text came from ("„UserAgent=“
// in sources/x.ini"); the character is named by its code (13, 10 or 0).
QString Refusal(const QString& setting, char16_t character);
} // namespace RequestText
