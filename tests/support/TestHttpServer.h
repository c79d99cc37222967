#pragma once
// A real HTTP server on loopback for client tests: handlers registered per path, a free port
// chosen by the system, served from its own thread until the object goes away.

#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

namespace test {

class TestHttpServer {
public:
    TestHttpServer();
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    httplib::Server& Server() { return server; }
    // Starts listening on 127.0.0.1 with a free port; call after the handlers are registered.
    void Start();
    int Port() const { return port; }
    std::string Url(const std::string& path = "") const { return "http://127.0.0.1:" + std::to_string(port) + path; }

    // A port nobody listens on (bound and released again), for refused connections.
    static int UnusedPort();

private:
    httplib::Server server;
    std::thread thread;
    int port = 0;
};

}  // namespace test
