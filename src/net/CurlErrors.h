#pragma once
#include <QString>

// German texts for what curl reports when a transfer fails. The common
// results (name not found, refused, time-out, TLS or certificate, a malformed
// or oversized answer) have texts of their own; only the rare rest keeps
// curl's English text, in parentheses behind a German sentence.
namespace CurlErrors {

// code: the CURLcode; curlText: curl's own description (its error
// buffer, or curl_easy_strerror when that is empty).
QString Text(int code, const QString& server, int port, const QString& curlText);

} // namespace CurlErrors
