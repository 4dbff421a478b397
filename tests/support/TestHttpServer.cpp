#include "TestHttpServer.h"

#include <QStringList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

std::string TestHttpServer::Request::Header(const char* name) const {
    const auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

TestHttpServer::TestHttpServer() {
    server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
        Request r;
        r.method = req.method;
        r.target = req.target;
        r.body = req.body;
        r.headers = req.headers;
        r.remotePort = req.remote_port;
        QMutexLocker lock(&mutex);
        requests.append(std::move(r));
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.set_keep_alive_max_count(1000);
}

TestHttpServer::~TestHttpServer() {
    Stop();
}

void TestHttpServer::Get(const std::string& pattern, httplib::Server::Handler handler) {
    server.Get(pattern, std::move(handler));
}

bool TestHttpServer::Start() {
    port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0)
        return false;
    thread = std::thread([this] { server.listen_after_bind(); });
    // Wait until it accepts, so that the first request cannot come too early.
    for (int i = 0; i < 500 && !server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return server.is_running();
}

void TestHttpServer::Stop() {
    stopping.store(true);
    if (thread.joinable()) {
        server.stop();
        thread.join();
    }
}

QString TestHttpServer::Authority() const {
    return QStringLiteral("127.0.0.1:") + QString::number(port);
}

QString TestHttpServer::Url(const QString& pathAndQuery) const {
    return QStringLiteral("http://") + Authority() + pathAndQuery;
}

QList<TestHttpServer::Request> TestHttpServer::Requests() const {
    QMutexLocker lock(&mutex);
    return requests;
}

QStringList TestHttpServer::Targets() const {
    QStringList out;
    for (const Request& r : Requests())
        out.append(QString::fromStdString(r.target));
    return out;
}

int TestHttpServer::RequestCount() const {
    QMutexLocker lock(&mutex);
    return int(requests.size());
}

void TestHttpServer::ClearRequests() {
    QMutexLocker lock(&mutex);
    requests.clear();
}

bool TestHttpServer::Wait(std::chrono::milliseconds time) const {
    const auto until = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < until) {
        if (Stopping())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return !Stopping();
}

int TestHttpServer::UnusedPort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof(addr);
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(s);
    return port;
}
