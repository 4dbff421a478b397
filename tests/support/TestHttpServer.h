#pragma once
#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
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
