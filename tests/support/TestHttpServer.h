#pragma once
#include "TestDirs.h"

#include <QByteArray>
#include <QEvent>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <functional>
#include <httplib.h>
#include <map>
#include <string>
#include <thread>

// A small HTTP server on 127.0.0.1 for tests: routes are added before Start(),
// it then listens on a free port on its own thread, records every request
// (with its raw target and headers) before it is handled, and stops in its
// destructor.
//
//   TestHttpServer server;
//   server.Get("/page", [](const httplib::Request&, httplib::Response& res) {
//       res.set_content("hello", "text/html");
//   });
//   ASSERT_TRUE(server.Start());
//   fetcher.Fetch("127.0.0.1", server.Port(), "/page");
//   EXPECT_EQ(server.Targets(), QStringList{"/page"});
class TestHttpServer {
public:
    struct Request {
        std::string method;
        std::string target; // exactly as it stood in the request line
        std::string body;
        httplib::Headers headers;
        int remotePort = 0; // tells connections apart
        bool HasHeader(const char* name) const { return headers.find(name) != headers.end(); }
        std::string Header(const char* name) const;
    };

    TestHttpServer();
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    // A route for GET; the pattern is a regular expression over the path.
    void Get(const std::string& pattern, httplib::Server::Handler handler);
    // The underlying server, for anything else (before Start()).
    httplib::Server& Server() { return server; }

    // Binds a free port and starts listening; false when that fails.
    bool Start();
    void Stop();
    int Port() const { return port; }
    QString Authority() const; // "127.0.0.1:<port>"
    QString Url(const QString& pathAndQuery) const;

    QList<Request> Requests() const;
    QStringList Targets() const;
    int RequestCount() const;
    void ClearRequests();

    // True once Stop() began: handlers that wait on purpose (a stalled body)
    // look at it, so that the server can always be stopped.
    bool Stopping() const { return stopping.load(); }
    // Sleeps up to the given time, in small steps, returning early when the
    // server stops. Returns false when it stopped.
    bool Wait(std::chrono::milliseconds time) const;

    // A port on 127.0.0.1 on which nobody listens (bound once, then closed).
    static int UnusedPort();

private:
    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::atomic<bool> stopping{false};
    mutable QMutex mutex;
    QList<Request> requests;
};

// A program directory and a local server for the update runs: Settings.ini
// points every service at the server, the three quote scripts and a news
// script read the server's simple pages, and the server answers every quote
// request with one record per symbol it was asked for.
//
// Quote pages: "<q>KEY|Name KEY|1,5</q>" per symbol (the key is the symbol as
// asked, percent-decoding undone). Symbols that make the server misbehave:
//   905000.* a status 500 for the whole request (service 1)
//   901000.* the connection dropped after the head (an internet error)
//   FAIL404  a status 404            TWICE  two records with that key (1,0 and 2,0)
//   STALL    the head, then nothing for up to 10 s
//   DRIP     the head, then one byte every 0.2 s for up to 20 s
// News pages: /news answers "<n>Title i|http://.../i</n>" for i = 1..3;
// /news-404 a 404.
// Counts the finish notices it receives.
class NoticeCounter : public QObject {
public:
    bool event(QEvent* e) override;
    std::atomic<int> notices{0};
};

class UpdateTestSite {
public:
    UpdateTestSite();
    bool Started() const { return started; }

    // The symbols the quote server has been asked for, request by request.
    static QStringList Symbols(const std::string& target);

    TempProgramDir dir;
    TestHttpServer server;
    std::atomic<int> stalled{0}; // requests that reached the stall
    std::atomic<int> dripped{0}; // bytes dripped

private:
    bool started = false;
};
