// The writes of a real museum-server process held to a small rate by its options: the burst
// passes, the next write is refused with 429 and when to come back, and another client address
// is not held back.

#include "tests/host/museum_server/HttpHelpers.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/SuiteSetup.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace museum_test {
namespace {

const char* const kWriteLimitsKey = "write-limits-key-0123";

// A client whose connections come from `address` on loopback (127.0.0.2 is loopback too).
httplib::Client WriteLimitsClientFrom(int port, const char* address) {
    httplib::Client client = LocalClient(port);
    client.set_socket_options([address](socket_t sock) {
        sockaddr_in from{};
        from.sin_family = AF_INET;
        ::inet_pton(AF_INET, address, &from.sin_addr);
        ::bind(sock, reinterpret_cast<const sockaddr*>(&from), sizeof from);
    });
    return client;
}

TEST(WriteLimitsTest, TheBurstPassesTheNextWriteWaitsAndOtherAddressesAreNotHeldBack) {
    ScratchDir scratch;
    scratch.Write("db/qr_content.json", R"([{"id":"q1"}])");
    scratch.Write("key.txt", kWriteLimitsKey);
    auto server = std::make_unique<ServerProcess>(
        scratch.path(), std::vector<std::string>{"--role", "local", "--db", (scratch / "museum.db").string(),
                                                 "--import-dir", (scratch / "db").string(), "--data",
                                                 scratch.path().string(), "--api-key-file",
                                                 (scratch / "key.txt").string(), "--write-rate", "1",
                                                 "--write-burst", "3"});
    std::string error;
    ASSERT_TRUE(server->Start(error)) << error;

    auto client = WriteLimitsClientFrom(server->port(), "127.0.0.1");
    struct Write {
        const char* path;
        const char* body;
        int status;
    };
    const Write writes[] = {
        {"/analytics", R"({"name":"arCamPhoto"})", 200},
        {"/trigger_experience", R"({"name":"vb"})", 200},
        {"/analytics", R"({"name":"qrOpened"})", 200},
        {"/analytics", R"({"name":"qrClosed"})", 429},
        {"/trigger_experience", R"({"name":"vb"})", 429},
    };
    for (const auto& write : writes) {
        auto result = PostJson(client, write.path, write.body, kWriteLimitsKey);
        ASSERT_TRUE(result) << write.path;
        EXPECT_EQ(result->status, write.status) << write.path << ": " << result->body;
        if (write.status != 429) continue;
        EXPECT_NE(ParseJson(result->body).value("error", "").find("too many writes"), std::string::npos) << result->body;
        const std::string retry = result->get_header_value("Retry-After");
        EXPECT_FALSE(retry.empty());
        EXPECT_GE(std::atoi(retry.c_str()), 1) << retry;
        EXPECT_LE(std::atoi(retry.c_str()), 60) << retry;
    }
    // Reads are not writes, and a refused key costs no write.
    auto find = PostJson(client, "/find", R"({"collection":"qr_content","filter":{}})", kWriteLimitsKey);
    ASSERT_TRUE(find);
    EXPECT_EQ(find->status, 200);

    auto other = WriteLimitsClientFrom(server->port(), "127.0.0.2");
    auto fromOther = PostJson(other, "/analytics", R"({"name":"faceFilterUsed"})", kWriteLimitsKey);
    ASSERT_TRUE(fromOther) << httplib::to_string(fromOther.error());
    EXPECT_EQ(fromOther->status, 200) << fromOther->body;
    // One line for the run of refusals, not one per refused write.
    const std::string refusals = server->Log();
    EXPECT_NE(refusals.find("refused /analytics from 127.0.0.1: too many writes"), std::string::npos) << refusals;
    EXPECT_EQ(refusals.find("refused /trigger_experience from 127.0.0.1"), std::string::npos) << refusals;

    // What was let through is kept, and nothing more.
    const std::string log = server->Log();
    EXPECT_EQ(server->Stop(), 0) << log;
    auto events = RunTool({"events", "--db", (scratch / "museum.db").string()});
    ASSERT_EQ(events.exitCode, 0) << events.output;
    EXPECT_EQ(std::count(events.output.begin(), events.output.end(), '\n'), 3) << events.output;
    EXPECT_EQ(events.output.find("qrClosed"), std::string::npos) << events.output;
    EXPECT_EQ(log.find(kWriteLimitsKey), std::string::npos) << "the key never reaches the log";
}

}  // namespace
}  // namespace museum_test
