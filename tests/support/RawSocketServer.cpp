/*
 * Listens on a free loopback port and hands each accepted connection to a callback, one after
 * another on a single thread. The destructor sets stop and joins that thread before it closes the
 * listener.
 */
#include "RawSocketServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

RawSocketServer::RawSocketServer(std::function<void(int)> serveConnection, int backlog)
    : serve(std::move(serveConnection)) {
    listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    // The port was left 0 for the system to choose, so getsockname has to tell which it became.
    if (::bind(listener, reinterpret_cast<sockaddr*>(&at), size) != 0 || ::listen(listener, backlog) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size) != 0)
        return;
    port = ntohs(at.sin_port);
    thread = std::thread([this] { Serve(); });
}

RawSocketServer::~RawSocketServer() {
    stop = true;
    if (thread.joinable())
        thread.join();
    ::close(listener);
}

void RawSocketServer::Serve() {
    // A short poll, so that the destructor's stop is seen at once.
    while (!stop) {
        pollfd p{listener, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int c = ::accept(listener, nullptr, nullptr);
        if (c < 0)
            continue;
        // The callback must return before the next connection or stop is seen.
        serve(c);
        ::shutdown(c, SHUT_RDWR);
        ::close(c);
    }
}
