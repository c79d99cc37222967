#pragma once
// The museum server's HTTP(S) transport: event-driven connections on a few I/O threads, the
// routes on a bounded worker pool.
//
// A connection costs a socket and a small buffer, never a thread, so slow or idle clients cannot
// starve the others. Every phase has a deadline (the request header, the body, the idle time
// between keep-alive requests, each piece of the answer a client must take), and a connection
// whose deadline passes is closed. Beyond the caps on connections (in all and per client
// address) or when the worker queue is full the answer is 503 with a JSON reason. Bodies are
// capped as they arrive, whether they announce a length or come in chunks (413), and files go
// out in pieces, so no request makes the server hold more than its caps in memory.

#include "host/museum-server/HttpExchange.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace museum {

struct HttpServerSettings {
    std::string bindAddress = "127.0.0.1";
    int port = 0;  // 0: any free port
    std::string tlsCert;  // with tlsKey: HTTPS
    std::string tlsKey;

    int ioThreads = 2;
    int workers = 16;              // threads that run the handler
    std::size_t queueLimit = 1024;  // requests waiting for a worker; beyond: 503

    std::size_t maxConnections = 4096;          // lowered to what the descriptors allow
    std::size_t maxConnectionsPerClient = 256;  // per remote address
    std::size_t maxRequestsPerConnection = 100;

    std::chrono::milliseconds headerTimeout{10000};  // the whole request header (and the TLS handshake)
    std::chrono::milliseconds bodyTimeout{30000};    // the whole body, after the header
    std::chrono::milliseconds idleTimeout{3000};     // between keep-alive requests
    std::chrono::milliseconds writeTimeout{30000};   // each piece of the answer

    std::size_t maxBodyBytes = 1024 * 1024;
    std::size_t maxHeaderBytes = 16 * 1024;  // the request line and every field
    std::size_t maxRequestLineBytes = 8192;
    int listenBacklog = 1024;
};

class HttpServer {
public:
    using Handler = std::function<HttpReply(const HttpRequest&)>;
    // One access-log line a request: `<address> "METHOD path" status`. Null: no access log.
    using AccessLog = std::function<void(const std::string&)>;

    HttpServer(HttpServerSettings settings, Handler handler, AccessLog accessLog = {});
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Loads the certificate, raises the descriptor limit and binds. On failure says why.
    bool Start(std::string& error);
    // Serves until Stop; true unless serving failed.
    bool Run();
    // Safe from any thread, also before Run.
    void Stop();

    int Port() const;
    // The cap on connections in all, after the descriptor limit had its say.
    std::size_t MaxConnections() const;

    // What a too-large body is told, as the routes' own refusals are worded.
    static constexpr const char* kBodyTooLarge = "the request body is larger than 1 MiB";

    class Core;

private:
    std::unique_ptr<Core> core;
};

// Raises the soft limit on open descriptors to the hard one; returns the soft limit now in force.
std::size_t RaiseDescriptorLimit();

}  // namespace museum
