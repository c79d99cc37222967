// The real museum-server under hostile clients on loopback: a thousand connections that sit idle
// or send a header line a second, from several source addresses so that the per-client cap is not
// what holds them off, while a phone's requests keep being answered; and a chunked body far over
// the cap, which is refused without the server holding it.

#include "tests/host/museum_server/HttpHelpers.h"
#include "tests/host/museum_server/RawConnection.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/SuiteSetup.h"
#include "host/common/ChildProcess.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <fstream>
#include <thread>

namespace museum_test {
namespace {

using namespace std::chrono_literals;

constexpr int kHostileConnections = 1000;
constexpr int kSourceAddresses = 8;  // 127.0.0.2 and up, 125 connections each
const char* const kHostileKey = "hostile-test-key-0123456789";

// The test holds a thousand sockets itself.
void RaiseOwnDescriptorLimit() {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

// The process whose command line names `marker` (the suite's scratch folder is in the server's).
int FindProcess(const std::string& marker) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (line.find(marker) != std::string::npos && line.find("serve") != std::string::npos) return std::stoi(name);
    }
    return -1;
}

// A line of a process's status file in kB: "VmHWM" (the peak resident memory) or "VmRSS" (now).
long StatusKb(int pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
    }
    return -1;
}

class HostileClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { suite.Run(SetUpShared); }
    void SetUp() override { suite.Check(); }
    static void SetUpShared() {
        RaiseOwnDescriptorLimit();
        scratch = std::make_unique<ScratchDir>("hostile-client-test");
        scratch->Write("db/localizations.json", R"([{"key":"a","language":"en","content":"A"}])");
        scratch->Write("data/local/Android/catalog_muzeum.json", R"({"format":1,"bundles":[],"assets":[]})");
        scratch->Write("key.txt", std::string(kHostileKey) + "\n");
        server = std::make_unique<ServerProcess>(
            scratch->path(), std::vector<std::string>{"--role", "local", "--db", (*scratch / "museum.db").string(),
                                                      "--import-dir", (*scratch / "db").string(), "--data",
                                                      (*scratch / "data").string(), "--api-key-file",
                                                      (*scratch / "key.txt").string(), "--quiet"});
        std::string error;
        ASSERT_TRUE(server->Start(error)) << error;
        pid = FindProcess((*scratch / "museum.db").string());
        ASSERT_GT(pid, 0) << "the server's process is not to be found";
    }
    static void TearDownTestSuite() {
        StopKeepingTheKeyOutOfTheLog(server, kHostileKey);
        scratch.reset();
    }

    static std::unique_ptr<ScratchDir> scratch;
    static std::unique_ptr<ServerProcess> server;
    static inline int pid = -1;
    static inline test::SuiteSetup suite;
};
std::unique_ptr<ScratchDir> HostileClientTest::scratch;
std::unique_ptr<ServerProcess> HostileClientTest::server;

TEST_F(HostileClientTest, AThousandIdleAndSlowHeaderConnectionsDoNotKeepAPhoneWaiting) {
    std::vector<RawConnection> idle;
    std::vector<RawConnection> slow;
    for (int i = 0; i < kHostileConnections; ++i) {
        const std::string source = "127.0.0." + std::to_string(2 + i % kSourceAddresses);
        RawConnection connection(server->port(), source);
        ASSERT_TRUE(connection.Open()) << "connection " << i << " from " << source;
        if (i % 2 == 0) {
            idle.push_back(std::move(connection));
        } else {
            ASSERT_TRUE(connection.Send("GET /Android/catalog_muzeum.json HTTP/1.1\r\n"));
            slow.push_back(std::move(connection));
        }
    }

    // A header line a second on every slow connection while the phone asks.
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        for (int line = 0; !done; ++line) {
            for (auto& connection : slow) connection.Send("X-Slow-" + std::to_string(line) + ": 1\r\n");
            for (int i = 0; i < 10 && !done; ++i) std::this_thread::sleep_for(100ms);
        }
    });

    // The phone: fresh and kept-alive connections, each request allowed about 2 s.
    int answered = 0;
    const auto end = RawConnection::Clock::now() + 3s;
    while (RawConnection::Clock::now() < end) {
        httplib::Client phone("127.0.0.1", server->port());
        phone.set_connection_timeout(2);
        phone.set_read_timeout(2);
        phone.set_write_timeout(2);
        auto catalog = phone.Get("/Android/catalog_muzeum.json");
        ASSERT_TRUE(catalog) << "the catalog after " << answered << " answers: " << httplib::to_string(catalog.error());
        EXPECT_EQ(catalog->status, 200);
        auto find = PostJson(phone, "/find", R"({"collection":"localizations","filter":{}})", kHostileKey);
        ASSERT_TRUE(find) << "a find after " << answered << " answers: " << httplib::to_string(find.error());
        EXPECT_EQ(find->status, 200);
        answered += 2;
    }
    done = true;
    trickle.join();
    EXPECT_GT(answered, 2);

    // The hostile connections were held all along, not turned away: the phone was answered beside them.
    int open = 0;
    for (auto* group : {&idle, &slow}) {
        for (auto& connection : *group) {
            pollfd state{connection.Descriptor(), POLLIN, 0};
            if (::poll(&state, 1, 0) == 0) ++open;
        }
    }
    EXPECT_EQ(open, kHostileConnections) << "connections the server closed or answered";
}

TEST_F(HostileClientTest, AChunkedBodyFarOverTheCapIsRefusedWithoutBeingHeld) {
    // Far more than the memory bound below: a server that read it whole could not stay under it.
    constexpr std::size_t kOffered = 512u * 1024 * 1024;
    // The peak may rise above what the server holds now by this much at most. Measured from now,
    // not from the start, as the sanitizer keeps freed memory of earlier tests for a while.
    constexpr long kPeakRiseBoundKb = 200 * 1024;
    const long before = StatusKb(pid, "VmRSS");
    ASSERT_GT(before, 0);
    RawConnection connection(server->port());
    ASSERT_TRUE(connection.Send("POST /analytics HTTP/1.1\r\nHost: museum\r\nContent-Type: application/json\r\n"
                                "Transfer-Encoding: chunked\r\n\r\n"));
    const std::string chunk = "100000\r\n" + std::string(0x100000, ' ') + "\r\n";
    std::size_t sent = 0;
    std::optional<RawAnswer> answer;
    while (sent < kOffered) {
        if (!connection.Send(chunk)) break;
        sent += 0x100000;
        pollfd readable{connection.Descriptor(), POLLIN, 0};
        if (::poll(&readable, 1, 0) > 0) break;
    }
    answer = connection.ReadAnswer(5s);
    ASSERT_TRUE(answer) << "no answer after " << sent << " bytes";
    EXPECT_EQ(answer->status, 413);
    EXPECT_EQ(ParseJson(answer->body)["error"], "the request body is larger than 1 MiB");
    EXPECT_LT(sent, kOffered / 4) << "the server read on after its answer";
    const long peak = StatusKb(pid, "VmHWM");
    EXPECT_LT(peak - before, kPeakRiseBoundKb) << "peak resident memory " << peak << " kB, " << before
                                                 << " kB before the body";

    // The server goes on answering.
    auto phone = LocalClient(server->port());
    auto catalog = phone.Get("/Android/catalog_muzeum.json");
    ASSERT_TRUE(catalog);
    EXPECT_EQ(catalog->status, 200);
}

TEST(HostileClientLimitTest, TheConnectionCapStaysWithinTheOpenFileLimit) {
    RaiseOwnDescriptorLimit();
    ScratchDir scratch("hostile-limit-test");
    scratch.Write("db/localizations.json", R"([{"key":"a","language":"en","content":"A"}])");
    const auto portFile = scratch / "port";
    const auto logFile = scratch / "server.log";
    hostcommon::ChildProcess server;
    // 1024 descriptors: room for (1024 - 256) / 2 connections, each with a file it may stream.
    ASSERT_TRUE(server.Start("/usr/bin/prlimit",
                             {"--nofile=1024:1024", ServerBinary(), "serve", "--role", "local", "--db",
                              (scratch / "museum.db").string(), "--import-dir", (scratch / "db").string(), "--data",
                              scratch.path().string(), "--port", "0", "--port-file", portFile.string()},
                             logFile));
    int port = 0;
    for (int i = 0; i < 300 && port == 0; ++i) {
        std::ifstream in(portFile);
        if (!(in >> port)) std::this_thread::sleep_for(50ms);
    }
    ASSERT_GT(port, 0) << hostcommon::ReadTextFile(logFile);
    EXPECT_NE(hostcommon::ReadTextFile(logFile).find("at most 384 connections, 256 from one address (fewer than asked: "
                                                     "the open-file limit)"),
              std::string::npos)
        << hostcommon::ReadTextFile(logFile);
    std::vector<RawConnection> held;
    for (int i = 0; i < 384; ++i) {
        held.emplace_back(port, "127.0.0." + std::to_string(2 + i % kSourceAddresses));
        ASSERT_TRUE(held.back().Open()) << i;
    }
    // The server has taken them all before the next one comes.
    ASSERT_TRUE(held.back().Send("GET /x HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(held.back().ReadAnswer(5s));
    RawConnection refused(port, "127.0.0.20");
    refused.Send("GET /x HTTP/1.1\r\n\r\n");
    auto answer = refused.ReadAnswer(5s);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 503);
    EXPECT_NE(answer->body.find("the server has too many connections"), std::string::npos) << answer->body;
    EXPECT_EQ(server.Stop(), 0) << hostcommon::ReadTextFile(logFile);
}

}  // namespace
}  // namespace museum_test
