#pragma once
#include <atomic>
#include <functional>
#include <thread>

// A plain TCP listener on 127.0.0.1 that hands each accepted connection to
// serve(socket) and closes it after: for tests that need the exact bytes on
// the wire, or answers that are no proper HTTP, which an HTTP server library
// would not let through.
class RawSocketServer {
public:
    explicit RawSocketServer(std::function<void(int socket)> serve, int backlog = 8);
    ~RawSocketServer();
    RawSocketServer(const RawSocketServer&) = delete;
    RawSocketServer& operator=(const RawSocketServer&) = delete;
    // 0 when the listener could not be set up.
    int Port() const { return port; }

private:
    void Serve();

    std::function<void(int)> serve;
    int listener = -1;
    int port = 0;
    std::atomic<bool> stop{false};
    std::thread thread;
};
