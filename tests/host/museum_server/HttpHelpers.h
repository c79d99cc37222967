#pragma once
// Small HTTP helpers for the museum-server tests: clients with time-outs on every call.

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>

#include "tests/support/ServerProcess.h"

namespace museum_test {

inline httplib::Client LocalClient(int port) {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(2);
    client.set_read_timeout(10);
    client.set_write_timeout(5);
    return client;
}

// A TLS client that trusts `caFile` and reaches `host` on loopback, as the app does for the
// content-delivery host names.
inline std::unique_ptr<httplib::SSLClient> TlsClient(const std::string& host, int port, const std::string& caFile) {
    auto client = std::make_unique<httplib::SSLClient>(host, port);
    client->set_hostname_addr_map({{host, "127.0.0.1"}});
    client->set_ca_cert_path(caFile.c_str());
    client->enable_server_certificate_verification(true);
    // The connection time includes the TLS handshake, which takes seconds under ThreadSanitizer
    // on a busy two-core machine.
    client->set_connection_timeout(10);
    client->set_read_timeout(10);
    client->set_write_timeout(5);
    return client;
}

inline httplib::Result PostJson(httplib::Client& client, const std::string& path, const std::string& body,
                                const std::string& apiKey = "") {
    httplib::Headers headers;
    if (!apiKey.empty()) headers.emplace("Api-Key", apiKey);
    return client.Post(path.c_str(), headers, body, "application/json");
}

inline nlohmann::ordered_json ParseJson(const std::string& text) {
    return nlohmann::ordered_json::parse(text, nullptr, false);
}

// Stops a suite's server: it must exit cleanly, and its log must never hold `key`.
inline void StopKeepingTheKeyOutOfTheLog(std::unique_ptr<ServerProcess>& server, const std::string& key) {
    if (server) {
        std::string log = server->Log();
        EXPECT_EQ(server->Stop(), 0) << log;
        EXPECT_EQ(log.find(key), std::string::npos) << "the key must never reach the log";
    }
    server.reset();
}

}  // namespace museum_test
