#pragma once
#include "net/FetchResult.h"
#include "net/NetLimits.h"
#include "net/UrlParts.h"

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
// "Mozilla/4.0 (compatible; MSIE 4.01; Windows NT)", no accept types, no body,
// redirections not followed. Proxies come from the environment (http_proxy, https_proxy,
// no_proxy) as curl reads them. The time-outs (connecting, a stall, the whole
// request) and the page cap are given when the fetcher is made (the program
// takes them from Settings.ini [Net]: Settings::Net()).
class HttpFetcher {
    // First, so that it stands before the views of it below.
    FetchResult last;

public:
    // Results of Fetch.
    static constexpr int PageRead = 0;
    static constexpr int InternetError = 1;
    static constexpr int StatusError = 5;

    explicit HttpFetcher(const NetLimits& limits);
    virtual ~HttpFetcher();
    HttpFetcher(const HttpFetcher&) = delete;
    HttpFetcher& operator=(const HttpFetcher&) = delete;

    // The page at the address: code 0 when the status was 200 and the whole
    // page is in text.
    // 5: another status; message 104 with the server and the status was shown,
    //    text is empty, the body was not read.
    // 1: an internet error (refused, name not found, time-out, connection lost,
    //    a body shorter than announced, a page above the cap, a server that
    //    fails TLS verification, an address or agent with a CR, LF or NUL in
    //    it, which is never sent); message 105 with the error's text and the
    //    hint on possible causes was shown, text keeps what was read.
    // A cancelled fetch (see SetCancelFlag) gives 1 without a message.
    // address.secure: HTTPS with certificate verification.
    FetchResult Fetch(const UrlParts& address);
    // The same for the server, port and object: the code alone.
    int Fetch(const QString& server, int port, const QString& object, bool secure = false);
    // The same for a whole "http://" or "https://" address, split as
    // UrlParts::Split does. An address that cannot be split (another scheme,
    // no server) is reported like an internet error: message 105, result 1.
    // setting names where the address came from (UrlParts::setting).
    int FetchUrl(const QString& url, const QString& setting = {});

    // While *cancel is true no fetch starts, and a running one stops within
    // about a second (curl's progress callback looks at the flag), silently.
    void SetCancelFlag(const std::atomic<bool>* cancel) { cancelFlag = cancel; }
    // Quiet: failures come back in the result only, without a message; the
    // caller reports them (several requests at once should not show a box each).
    void SetQuiet(bool on) { quiet = on; }
    bool Quiet() const { return quiet; }

    // The messages a failed fetch shows.
    static QString InternetErrorMessage(const QString& errorText);
    static QString StatusMessage(const QString& server, int status);

    // The agent text of the requests from now on; empty: the program's own.
    // setting names where it came from, for the refusal of a line break in it.
    void SetUserAgent(const QByteArray& agent, const QString& setting = {});

    const NetLimits& Limits() const { return limits; }

    // The text of the last page fetched; emptied at the start of every fetch.
    const QString& response = last.text;

private:
    static size_t OnHeader(char* data, size_t size, size_t count, void* self);
    static size_t OnBody(char* data, size_t size, size_t count, void* self);
    static int OnProgress(void* self, qint64, qint64, qint64, qint64);
    static int OnConnected(void* self, char*, char*, int, int);

    const FetchResult& Perform(const UrlParts& address);
    const FetchResult& Failed(const QString& errorText);
    const FetchResult& Rejected(const QString& server);
    // The refusal of a request whose address or agent holds a CR, LF or NUL; "" when none does.
    QString SplittingText(const UrlParts& address) const;
    bool CancelRequested() const { return cancelFlag && cancelFlag->load(std::memory_order_relaxed); }

    CURL* curl = nullptr;
    struct curl_slist* headers = nullptr; // the request's header changes, alive as long as the handle
    NetLimits limits;
    const std::atomic<bool>* cancelFlag = nullptr;
    bool quiet = false;
    QByteArray userAgent;
    QString userAgentSetting;
    char errorBuffer[256 + 1] = {};

    // The state of the running fetch, begun afresh for every fetch.
    struct Transfer {
        std::unique_ptr<PageDecoder> decoder;
        bool statusRejected = false; // a status other than 200 ended the transfer
        bool tooLarge = false;
        // Stall: no byte for StallTimeoutSeconds once the connection stands.
        // curl's own low-speed check averages over the whole transfer, so a page
        // that stops after its first half would run on for several times longer.
        bool connected = false;
        bool stalled = false;
        QElapsedTimer sinceData;
        // Deadline: the whole request within RequestTimeoutSeconds, however
        // the bytes trickle in (the stall clock restarts with every one).
        bool overDeadline = false;
        QElapsedTimer sinceStart;
    };
    Transfer transfer;
};
