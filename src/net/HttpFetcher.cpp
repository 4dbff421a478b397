/*
 * Runs one blocking curl transfer per fetch and turns its outcome into a FetchResult and, unless
 * quiet, a message. FetchUrl splits an address and passes it to Fetch, which times Perform;
 * Perform clears last and transfer, refuses what must not be sent and starts curl. During the
 * transfer curl calls the static callbacks, which judge the head, feed the body to a PageDecoder,
 * watch the cancel flag and the clocks, and leave their findings in transfer. Curl reports a
 * transfer ended by a callback with a general error code, so Perform needs those flags to name the
 * real cause.
 */
#include "net/HttpFetcher.h"

#include "model/Message.h"
#include "model/StringTable.h"
#include "net/CurlErrors.h"
#include "net/PageDecoder.h"
#include "net/RequestText.h"
#include "net/UrlParts.h"

#include <QRegularExpression>
#include <curl/curl.h>

namespace {

// Milliseconds as the seconds of a message, with a decimal comma where needed ("2", "0,25").
QString SecondsText(int ms) {
    // This exit also guarantees that the text below has a decimal other than zero, so the loop
    // that chops zeros stops before it reaches the point.
    if (ms % 1000 == 0)
        return QString::number(ms / 1000);
    QString text = QString::number(ms / 1000.0, 'f', 3);
    // 250 becomes "0.250", then "0.25"; 1500 becomes "1.500", then "1.5".
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    return text.replace(QLatin1Char('.'), QLatin1Char(','));
}
const char* const UserAgent = "Mozilla/4.0 (compatible; MSIE 4.01; Windows NT)";
} // namespace

// Sets the options that hold for the life of the handle; Perform adds the address before each
// transfer. The callbacks get this as their data, so the object must stay where it is, which the
// deleted copy operations ensure.
HttpFetcher::HttpFetcher(const NetLimits& netLimits)
    : curl(curl_easy_init()), limits(netLimits), userAgent(UserAgent) {
    // A failed start is not reported here: headers stays null, and Perform turns the null handle
    // into a failed fetch.
    if (!curl)
        return;
    curl_easy_setopt(curl, CURLOPT_USERAGENT, userAgent.constData());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    // A 301 or 302 therefore reaches OnHeader as a status other than 200 and ends as StatusError.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // The object goes out exactly as given: no removal of "." and ".." segments.
    curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Worker threads: no signals for time-outs.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // The head of a proxy's CONNECT answer is not the page's.
    curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(limits.connectTimeoutSeconds));
    // The progress callback watches the deadline too; curl's own clock also
    // covers the name lookup, where the callback may come late.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(limits.requestTimeoutSeconds) * 1000L);
    curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, &HttpFetcher::OnConnected);
    curl_easy_setopt(curl, CURLOPT_PREREQDATA, this);
    // VERIFYPEER checks the certificate's chain, and VERIFYHOST with 2 requires that the
    // certificate names the host asked for.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Curl writes into this member during a transfer. Perform empties it beforehand, so that a
    // text from an earlier fetch cannot be taken for the reason of a new failure.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &HttpFetcher::OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &HttpFetcher::OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &HttpFetcher::OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    // Curl leaves the progress callback off by default; without this line neither cancelling nor
    // the stall check in OnProgress would work.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    // No accept types: curl would add "Accept: */*" of its own; an empty
    // value takes its header out.
    headers = curl_slist_append(nullptr, "Accept:");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
}

HttpFetcher::~HttpFetcher() {
    // Curl does not copy the header list, so the handle goes first and the list after it. Freeing
    // a null list does nothing, which covers a failed curl_easy_init.
    if (curl)
        curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
}

// A line break in the agent is not refused here but at the next fetch, when SplittingText looks at
// the copy kept in userAgent.
void HttpFetcher::SetUserAgent(const QByteArray& agent, const QString& setting) {
    userAgent = agent.isEmpty() ? QByteArray(UserAgent) : agent;
    userAgentSetting = setting;
    if (curl)
        curl_easy_setopt(curl, CURLOPT_USERAGENT, userAgent.constData()); // curl keeps its own copy
}

// Curl calls this once per complete header line, line ending included. A return value other than n
// makes it break off with a write error, so the flag set before each return 0 is what tells
// Perform the reason.
size_t HttpFetcher::OnHeader(char* data, size_t size, size_t count, void* self) {
    auto* f = static_cast<HttpFetcher*>(self);
    const size_t n = size * count;
    f->transfer.sinceData.restart();
    // The empty line ends a head; its status decides what becomes of the body.
    if (!(n == 2 && data[0] == '\r' && data[1] == '\n') && !(n == 1 && data[0] == '\n'))
        return n;
    if (f->last.status != 0)
        return n; // the end of trailers behind a chunked body: the head was judged already
    long code = 0;
    curl_easy_getinfo(f->curl, CURLINFO_RESPONSE_CODE, &code);
    // last.status stays 0 for an interim answer, so that the empty line ending the next head is
    // judged in its turn.
    if (code >= 100 && code < 200)
        return n; // an interim answer; the real one follows
    f->last.status = int(code);
    if (code != 200) {
        f->transfer.statusRejected = true;
        return 0; // ends the transfer without reading the body
    }
    // -1 stands for a length the server did not announce; such a page passes here and is measured
    // by OnBody as it arrives.
    curl_off_t announced = -1;
    curl_easy_getinfo(f->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    if (announced > f->limits.maxPageBytes) {
        f->transfer.tooLarge = true;
        return 0;
    }
    // The pointer belongs to curl and is null when the answer has no Content-Type, hence the copy
    // and the empty fallback.
    const char* contentType = nullptr;
    curl_easy_getinfo(f->curl, CURLINFO_CONTENT_TYPE, &contentType);
    f->transfer.decoder = std::make_unique<PageDecoder>(contentType ? QByteArray(contentType) : QByteArray());
    // Reserving once spares repeated growth; the check against maxPageBytes above bounds how much
    // an announced length can claim.
    if (announced > 0)
        f->last.text.reserve(qsizetype(announced));
    return n;
}

size_t HttpFetcher::OnBody(char* data, size_t size, size_t count, void* self) {
    auto* f = static_cast<HttpFetcher*>(self);
    const size_t n = size * count;
    Transfer& t = f->transfer;
    if (t.sinceStart.elapsed() > qint64(f->limits.requestTimeoutSeconds) * 1000) {
        t.overDeadline = true;
        return 1;
    }
    // The decoder exists once OnHeader has accepted a head with status 200; a body without one is
    // turned away.
    if (f->last.status != 200 || !t.decoder)
        return 0;
    // curl does not stop a body of unknown length at CURLOPT_MAXFILESIZE.
    if (f->last.bytes + qint64(n) > f->limits.maxPageBytes) {
        // The piece that would cross the cap is dropped whole. With a cap of 1000, 900 bytes read
        // and a piece of 200, the first 900 are kept and the fetch fails; a page of exactly 1000
        // passes.
        t.tooLarge = true;
        return 0;
    }
    f->last.bytes += qint64(n);
    t.sinceData.restart();
    t.decoder->Feed(data, qsizetype(n), f->last.text);
    return n;
}

// Curl calls this about once a second even when no data flows, so it notices a silent server,
// which OnBody cannot. A nonzero return aborts the transfer. Cancelling sets no flag in transfer,
// because Perform asks the cancel flag again itself.
int HttpFetcher::OnProgress(void* self, qint64, qint64, qint64, qint64) {
    auto* f = static_cast<HttpFetcher*>(self);
    if (f->CancelRequested())
        return 1;
    Transfer& t = f->transfer;
    if (t.sinceStart.elapsed() > qint64(f->limits.requestTimeoutSeconds) * 1000) {
        t.overDeadline = true;
        return 1;
    }
    // sinceData is started by OnConnected, so connected has to be tested first. Until then the
    // connect time-out and the deadline limit the wait.
    if (t.connected && t.sinceData.elapsed() > f->limits.stallTimeoutMs) {
        t.stalled = true;
        return 1;
    }
    return 0;
}

int HttpFetcher::OnConnected(void* self, char*, char*, int, int) {
    // Called once the connection stands (new or reused), before the request goes out.
    auto* f = static_cast<HttpFetcher*>(self);
    f->transfer.connected = true;
    // From here on the wait for the first header line counts towards a stall; OnHeader and OnBody
    // restart the clock as data arrive.
    f->transfer.sinceData.restart();
    return CURL_PREREQFUNC_OK;
}

QString HttpFetcher::InternetErrorMessage(const QString& errorText) {
    return LoadText(IDS_INTERNET_ERROR) + errorText + Literals::InternetErrorHint;
}

QString HttpFetcher::StatusMessage(const QString& server, int status) {
    QString text = LoadText(IDS_SERVER_ERROR_CODE);
    const qsizetype s = text.indexOf(QLatin1String("%s"));
    if (s >= 0)
        text.replace(s, 2, server);
    // The search starts behind the inserted server name, so that a "%d" within the name is not
    // taken for the placeholder. For "%s: %d" and the server "host" it starts at 0 + 4 and finds
    // the mark at 6.
    const qsizetype d = text.indexOf(QLatin1String("%d"), s >= 0 ? s + server.size() : 0);
    if (d >= 0)
        text.replace(d, 2, QString::number(status));
    return text;
}

// The returned reference is to last itself, so the next fetch overwrites what it shows.
const FetchResult& HttpFetcher::Failed(const QString& errorText) {
    last.code = InternetError;
    last.errorText = errorText;
    if (!quiet)
        ShowMessage(InternetErrorMessage(errorText));
    return last;
}

// last.status must be set beforehand, as the message quotes it; it is 0 when no head was judged.
const FetchResult& HttpFetcher::Rejected(const QString& server) {
    last.code = StatusError;
    last.text.clear();
    if (!quiet)
        ShowMessage(StatusMessage(server, last.status));
    return last;
}

QString HttpFetcher::SplittingText(const UrlParts& address) const {
    // Server and object are joined so that one index covers both. The check has to come before
    // curl sees the values, because a line break in them could start a further header line in the
    // request.
    const QString text = address.server + address.object;
    if (const qsizetype at = RequestText::Breaker(text); at >= 0)
        return RequestText::Refusal(
            address.setting.isEmpty() ? QStringLiteral("Die Adresse") : address.setting, text[at].unicode());
    if (const qsizetype at = RequestText::Breaker(userAgent); at >= 0)
        return RequestText::Refusal(userAgentSetting.isEmpty() ? QStringLiteral("Die Kennung des Programms")
                                                               : userAgentSetting,
                                    char16_t(userAgent[at]));
    return {};
}

int HttpFetcher::FetchUrl(const QString& url, const QString& setting) {
    UrlParts parts;
    if (!UrlParts::Split(url, parts)) {
        // Perform does not run on this path, so the previous result has to be cleared here, and
        // the cancel flag asked here too; otherwise a cancelled run would still show a message
        // about the address.
        last = FetchResult{};
        if (CancelRequested()) {
            last.code = InternetError;
            last.cancelled = true;
            return last.code;
        }
        // A port that cannot be is the likelier slip in an address that is
        // otherwise fine (a news provider's host from Settings.ini).
        static const QRegularExpression portPattern(
            QStringLiteral("^https?://(?:[^/?#@]*@)?(?:\\[[^\\]]*\\]|[^/?#:\\[]+):([^/?#]*)"),
            QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch port = portPattern.match(url);
        if (port.hasMatch())
            return Failed(QStringLiteral(
                              "Die Adresse \u201E%1\u201C nennt einen ungültigen Port \u201E%2\u201C: "
                              "erlaubt sind 1 bis 65535.")
                              .arg(url, port.captured(1)))
                .code;
        return Failed(QStringLiteral(
                          "Die Adresse \u201E%1\u201C ist keine http- oder https-Adresse mit einem Server.")
                          .arg(url))
            .code;
    }
    // Set after the split, so that SplittingText can name the setting in a refusal.
    parts.setting = setting;
    return Fetch(parts).code;
}

int HttpFetcher::Fetch(const QString& server, int port, const QString& object, bool secure) {
    UrlParts parts;
    parts.secure = secure;
    parts.server = server;
    parts.port = port;
    parts.object = object;
    return Fetch(parts).code;
}

FetchResult HttpFetcher::Fetch(const UrlParts& address) {
    QElapsedTimer clock;
    clock.start();
    // result refers to last, so the time written after Perform is part of the copy that is
    // returned.
    const FetchResult& result = Perform(address);
    last.elapsedMs = clock.elapsed();
    return result;
}

const FetchResult& HttpFetcher::Perform(const UrlParts& address) {
    // Replacing transfer also drops the flags and a decoder that a cancelled fetch may have left
    // behind.
    last = FetchResult{};
    transfer = Transfer{};
    errorBuffer[0] = '\0';

    if (CancelRequested()) {
        last.code = InternetError;
        last.cancelled = true;
        return last;
    }
    if (!curl)
        return Failed(QStringLiteral("Die Verbindungsbibliothek konnte nicht gestartet werden."));
    const QString& server = address.server;
    // When problem is set, it is shown as the more exact reason for the missing server.
    if (server.isEmpty())
        return Failed(address.problem.isEmpty() ? QStringLiteral("Die Adresse nennt keinen Server.")
                                                : address.problem);

    if (const QString refusal = SplittingText(address); !refusal.isEmpty())
        return Failed(refusal);

    const QByteArray curlAddress = address.CurlAddress().toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, curlAddress.constData());
    // OnBody and OnProgress measure the deadline from this clock, so it must run before curl can
    // call them.
    transfer.sinceStart.start();
    const CURLcode rc = curl_easy_perform(curl);

    // Asked before the curl code, so a page that arrived whole still counts as cancelled when the
    // flag was set meanwhile.
    if (CancelRequested()) {
        // whatever the end, a cancelled fetch says nothing
        last.code = InternetError;
        last.cancelled = true;
        return last;
    }
    // Tested before rc, which is merely a write error here because OnHeader returned 0.
    if (transfer.statusRejected)
        return Rejected(server);
    // Needed after failed transfers too: the bytes of a short page may still be held undecoded,
    // and text should contain what arrived before the error.
    if (transfer.decoder) {
        transfer.decoder->Finish(last.text);
        last.charset = transfer.decoder->CharsetName();
        transfer.decoder.reset();
    }
    if (rc == CURLE_OK) {
        if (last.status == 200)
            return last; // code 0: the page
        // No head ended with a status (cannot happen with HTTP/1.x or 2).
        return Rejected(server);
    }
    if (transfer.tooLarge)
        return Failed(QStringLiteral("Die Seite ist größer als %1 Bytes (MaxPageBytes in Settings.ini).")
                          .arg(limits.maxPageBytes));
    // Once connected only the deadline times out a transfer (the stall is ours);
    // before, the connect time-out may have come first.
    const qint64 deadlineMs = qint64(limits.requestTimeoutSeconds) * 1000;
    // With limits of 15 and 60 seconds, a connect time-out at 15000 ms gives 15050, below 60000,
    // and falls through to the connection message. With a deadline of 10 seconds curl stops at
    // about 10000 ms, and the margin of 50 ms recognises the deadline even if it stops slightly
    // early.
    if (rc == CURLE_OPERATION_TIMEDOUT &&
        (transfer.connected || transfer.sinceStart.elapsed() + 50 >= deadlineMs))
        transfer.overDeadline = true;
    if (transfer.overDeadline)
        return Failed(QStringLiteral("Zeitüberschreitung: %1 hat die Seite nicht innerhalb von %2 Sekunden "
                                     "geliefert (RequestTimeoutSeconds in Settings.ini).")
                          .arg(server)
                          .arg(limits.requestTimeoutSeconds));
    if (transfer.stalled)
        return Failed(QStringLiteral("Zeitüberschreitung: %1 hat %2 Sekunden lang keine Daten geschickt.")
                          .arg(server, SecondsText(limits.stallTimeoutMs)));
    if (rc == CURLE_OPERATION_TIMEDOUT && !transfer.connected)
        return Failed(QStringLiteral("Zeitüberschreitung: keine Verbindung zu %1 innerhalb von %2 Sekunden.")
                          .arg(server)
                          .arg(limits.connectTimeoutSeconds));
    const QString curlText =
        errorBuffer[0] ? QString::fromUtf8(errorBuffer) : QString::fromUtf8(curl_easy_strerror(rc));
    return Failed(CurlErrors::Text(rc, server, address.port, curlText));
}
