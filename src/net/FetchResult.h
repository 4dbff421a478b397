#pragma once
#include <QString>

// What one fetch brought back. The fetcher's int result and its response are
// views of the last one of these.
struct FetchResult {
    int code = 0;      // 0 page read, 1 internet error, 5 a status other than 200
    int status = 0;    // the HTTP status of the answer, 0 when no head arrived
    QString text;      // the page; with 1 what was read before the error; empty with 5
    QString errorText; // with 1 the reason, as the message names it; else empty
    QString charset;   // the character set the page was read in ("windows-1252", "utf-8", ...)
    qint64 bytes = 0;  // bytes of the answer's body that arrived
    qint64 elapsedMs = 0;
    bool cancelled = false; // the cancel flag ended the fetch (code 1, no message)

    bool PageRead() const { return code == 0; }
};
