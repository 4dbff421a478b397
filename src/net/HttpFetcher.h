#pragma once
#include "net/Settings.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <atomic>
#include <memory>

class PageDecoder;
typedef void CURL;

// Fetches one page at a time over HTTP (or HTTPS) and hands it over as text.
// One curl handle serves every fetch of the fetcher, so that connections to
// the same server stay open from one page to the next. A fetcher belongs to
// one thread; curl_global_init must have run (in main) before the first one
// is made.
//
// Every request is a GET of the object exactly as given, with the agent
// "Mozilla/4.0 (compatible; MSIE 4.01; Windows NT)", no body, redirections not
// followed. Proxies come from the environment (http_proxy, https_proxy,
// no_proxy) as curl reads them. The time-outs and the page cap come from
// Settings.ini [Net] when the fetcher is made.
class HttpFetcher {
public:
    // Results of Fetch.
    static constexpr int PageRead = 0;
    static constexpr int InternetError = 1;
    static constexpr int StatusError = 5;

    HttpFetcher();
    virtual ~HttpFetcher();
    HttpFetcher(const HttpFetcher&) = delete;
    HttpFetcher& operator=(const HttpFetcher&) = delete;

    // 0: status 200, the whole page is in response.
    // 5: another status; message 104 with the server and the status was shown,
    //    response is empty, the body was not read.
    // 1: an internet error (refused, name not found, time-out, connection lost,
    //    a body shorter than announced, a page above the cap, a server that
    //    fails TLS verification); message 105 with the error's text and the
    //    hint on possible causes was shown, response keeps what was read.
    // A cancelled fetch (see SetCancelFlag) returns 1 without a message.
    // secure: HTTPS with certificate verification.
    int Fetch(const QString& server, int port, const QString& object, bool secure = false);
    // The same for a whole "http://" or "https://" address, split as
    // UrlParts::Split does. An address that cannot be split (another scheme,
    // no server) is reported like an internet error: message 105, result 1.
    int FetchUrl(const QString& url);

    // The text of the last page fetched; emptied at the start of every fetch.
    QString response;

    // While *cancel is true no fetch starts, and a running one stops within
    // about a second (curl's progress callback looks at the flag), silently.
    void SetCancelFlag(const std::atomic<bool>* cancel) { cancelFlag = cancel; }
    // The last fetch ended because of the cancel flag.
    bool WasCancelled() const { return cancelled; }
    // HTTP status of the last fetch, 0 when no answer's head arrived.
    int LastStatus() const { return lastStatus; }
    // The character set the last page was read in ("windows-1252", "utf-8", ...).
    QString LastCharset() const { return lastCharset; }

    const NetLimits& Limits() const { return limits; }

private:
    static size_t OnHeader(char* data, size_t size, size_t count, void* self);
    static size_t OnBody(char* data, size_t size, size_t count, void* self);
    static int OnProgress(void* self, qint64, qint64, qint64, qint64);
    static int OnConnected(void* self, char*, char*, int, int);

    int ReportInternetError(const QString& errorText);
    int ReportStatus(const QString& server, int status);
    bool CancelRequested() const { return cancelFlag && cancelFlag->load(std::memory_order_relaxed); }

    CURL* curl = nullptr;
    NetLimits limits;
    const std::atomic<bool>* cancelFlag = nullptr;
    char errorBuffer[256 + 1] = {};

    // The state of the running fetch.
    std::unique_ptr<PageDecoder> decoder;
    int status = 0;
    bool statusRejected = false; // a status other than 200 ended the transfer
    bool headerSeen = false;
    bool tooLarge = false;
    qint64 bodyBytes = 0;
    // Stall: no byte for StallTimeoutSeconds once the connection stands.
    // curl's own low-speed check averages over the whole transfer, so a page
    // that stops after its first half would run on for several times longer.
    bool connected = false;
    bool stalled = false;
    QElapsedTimer sinceData;

    bool cancelled = false;
    int lastStatus = 0;
    QString lastCharset;
};
