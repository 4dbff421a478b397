#include "net/HttpFetcher.h"

#include "model/Message.h"
#include "model/StringTable.h"
#include "net/PageDecoder.h"
#include "net/UrlParts.h"

#include <curl/curl.h>

namespace {
const char* const UserAgent = "Mozilla/4.0 (compatible; MSIE 4.01; Windows NT)";
} // namespace

HttpFetcher::HttpFetcher() : curl(curl_easy_init()), limits(Settings::Net()) {
    if (!curl)
        return;
    curl_easy_setopt(curl, CURLOPT_USERAGENT, UserAgent);
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // The object goes out exactly as given: no removal of "." and ".." segments.
    curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Worker threads: no signals for time-outs.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // The head of a proxy's CONNECT answer is not the page's.
    curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(limits.connectTimeoutSeconds));
    curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, &HttpFetcher::OnConnected);
    curl_easy_setopt(curl, CURLOPT_PREREQDATA, this);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &HttpFetcher::OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &HttpFetcher::OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &HttpFetcher::OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
}

HttpFetcher::~HttpFetcher() {
    if (curl)
        curl_easy_cleanup(curl);
}

size_t HttpFetcher::OnHeader(char* data, size_t size, size_t count, void* self) {
    auto* f = static_cast<HttpFetcher*>(self);
    const size_t n = size * count;
    f->headerSeen = true;
    f->sinceData.restart();
    // The empty line ends a head; its status decides what becomes of the body.
    if (!(n == 2 && data[0] == '\r' && data[1] == '\n') && !(n == 1 && data[0] == '\n'))
        return n;
    if (f->status != 0)
        return n; // the end of trailers behind a chunked body: the head was judged already
    long code = 0;
    curl_easy_getinfo(f->curl, CURLINFO_RESPONSE_CODE, &code);
    if (code >= 100 && code < 200)
        return n; // an interim answer; the real one follows
    f->status = int(code);
    if (code != 200) {
        f->statusRejected = true;
        return 0; // ends the transfer without reading the body
    }
    curl_off_t announced = -1;
    curl_easy_getinfo(f->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    if (announced > f->limits.maxPageBytes) {
        f->tooLarge = true;
        return 0;
    }
    const char* contentType = nullptr;
    curl_easy_getinfo(f->curl, CURLINFO_CONTENT_TYPE, &contentType);
    f->decoder = std::make_unique<PageDecoder>(contentType ? QByteArray(contentType) : QByteArray());
    if (announced > 0)
        f->response.reserve(qsizetype(announced));
    return n;
}

size_t HttpFetcher::OnBody(char* data, size_t size, size_t count, void* self) {
    auto* f = static_cast<HttpFetcher*>(self);
    const size_t n = size * count;
    if (f->status != 200 || !f->decoder)
        return 0;
    // curl does not stop a body of unknown length at CURLOPT_MAXFILESIZE.
    if (f->bodyBytes + qint64(n) > f->limits.maxPageBytes) {
        f->tooLarge = true;
        return 0;
    }
    f->bodyBytes += qint64(n);
    f->sinceData.restart();
    f->decoder->Feed(data, qsizetype(n), f->response);
    return n;
}

int HttpFetcher::OnProgress(void* self, qint64, qint64, qint64, qint64) {
    auto* f = static_cast<HttpFetcher*>(self);
    if (f->CancelRequested())
        return 1;
    if (f->connected && f->sinceData.elapsed() > qint64(f->limits.stallTimeoutSeconds) * 1000) {
        f->stalled = true;
        return 1;
    }
    return 0;
}

int HttpFetcher::OnConnected(void* self, char*, char*, int, int) {
    // Called once the connection stands (new or reused), before the request goes out.
    auto* f = static_cast<HttpFetcher*>(self);
    f->connected = true;
    f->sinceData.restart();
    return CURL_PREREQFUNC_OK;
}

int HttpFetcher::ReportInternetError(const QString& errorText) {
    ShowMessage(LoadText(IDS_INTERNET_ERROR) + errorText + Literals::InternetErrorHint);
    return InternetError;
}

int HttpFetcher::ReportStatus(const QString& server, int code) {
    QString text = LoadText(IDS_SERVER_ERROR_CODE);
    const qsizetype s = text.indexOf(QLatin1String("%s"));
    if (s >= 0)
        text.replace(s, 2, server);
    const qsizetype d = text.indexOf(QLatin1String("%d"), s >= 0 ? s + server.size() : 0);
    if (d >= 0)
        text.replace(d, 2, QString::number(code));
    ShowMessage(text);
    return StatusError;
}

int HttpFetcher::FetchUrl(const QString& url) {
    UrlParts parts;
    if (!UrlParts::Split(url, parts)) {
        response.clear();
        cancelled = false;
        lastStatus = 0;
        if (CancelRequested()) {
            cancelled = true;
            return InternetError;
        }
        return ReportInternetError(
            QStringLiteral("Die Adresse \u201E%1\u201C ist keine http- oder https-Adresse mit einem Server.")
                .arg(url));
    }
    return Fetch(parts.server, parts.port, parts.object, parts.secure);
}

int HttpFetcher::Fetch(const QString& server, int port, const QString& object, bool secure) {
    response.clear();
    decoder.reset();
    status = 0;
    statusRejected = false;
    headerSeen = false;
    tooLarge = false;
    bodyBytes = 0;
    connected = false;
    stalled = false;
    cancelled = false;
    lastStatus = 0;
    lastCharset.clear();
    errorBuffer[0] = '\0';

    if (CancelRequested()) {
        cancelled = true;
        return InternetError;
    }
    if (!curl)
        return ReportInternetError(
            QStringLiteral("Die Verbindungsbibliothek konnte nicht gestartet werden."));
    if (server.isEmpty())
        return ReportInternetError(QStringLiteral("Die Adresse nennt keinen Server."));

    UrlParts parts;
    parts.secure = secure;
    parts.server = server;
    parts.port = port;
    parts.object = object;
    const QByteArray address = parts.CurlAddress().toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    const CURLcode rc = curl_easy_perform(curl);
    lastStatus = status;

    if (CancelRequested()) {
        cancelled = true; // whatever the end, a cancelled fetch says nothing
        return InternetError;
    }
    if (statusRejected) {
        response.clear();
        decoder.reset();
        return ReportStatus(server, status);
    }
    if (decoder) {
        decoder->Finish(response);
        lastCharset = decoder->CharsetName();
        decoder.reset();
    }
    if (rc == CURLE_OK) {
        if (status == 200)
            return PageRead;
        // No head ended with a status (cannot happen with HTTP/1.x or 2).
        response.clear();
        return ReportStatus(server, status);
    }
    if (tooLarge)
        return ReportInternetError(
            QStringLiteral("Die Seite ist größer als %1 Bytes (MaxPageBytes in Settings.ini).")
                .arg(limits.maxPageBytes));
    if (stalled)
        return ReportInternetError(
            QStringLiteral("Zeitüberschreitung: %1 hat %2 Sekunden lang keine Daten geschickt.")
                .arg(server)
                .arg(limits.stallTimeoutSeconds));
    if (rc == CURLE_OPERATION_TIMEDOUT && !connected)
        return ReportInternetError(
            QStringLiteral("Zeitüberschreitung: keine Verbindung zu %1 innerhalb von %2 Sekunden.")
                .arg(server)
                .arg(limits.connectTimeoutSeconds));
    const QString text =
        errorBuffer[0] ? QString::fromUtf8(errorBuffer) : QString::fromUtf8(curl_easy_strerror(rc));
    return ReportInternetError(text);
}
