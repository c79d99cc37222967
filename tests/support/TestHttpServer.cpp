#include "tests/support/TestHttpServer.h"

#include "host/common/LoopbackPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace test {

TestHttpServer::TestHttpServer() {
    // Clients keep connections open; a short keep-alive lets the server stop quickly.
    server.set_keep_alive_timeout(1);
}

TestHttpServer::~TestHttpServer() {
    server.stop();
    if (thread.joinable()) thread.join();
}

void TestHttpServer::Start() {
    port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) throw std::runtime_error("the test server could not bind a port");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The library builds a table on the first request it parses. It is built without
    // ThreadSanitizer, which therefore misses that later requests only read that table; one request
    // answered before the tests' own orders every later one after it.
    httplib::Client(Url()).Get("/test-server-start");
}

int TestHttpServer::UnusedPort() { return hostcommon::UnusedLoopbackPort(); }

}  // namespace test
