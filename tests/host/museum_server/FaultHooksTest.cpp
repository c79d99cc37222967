// The fault hooks of a real museum-server process started with --test-hooks.

#include "tests/host/museum_server/HttpHelpers.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/SuiteSetup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace museum_test {
namespace {

// Runs tests against a live server process: hooks posted to /_test/hooks change how later requests
// to a matching path are answered, and the tests check the answer, the timing or the error the
// HTTP client sees. FaultHooksTest shares one server and one scratch folder across its tests, so
// SetUp deletes the hooks first and a test posts its own before it asks. Two tests start a process
// of their own, one to see the hooks file at work before anything clears it, the other to run
// without the flag.
const char* const kCatalog = R"({"bundles":["a","b","c","d"]})";
const char* const kFind = R"({"collection":"qr_content","filter":{}})";

class FaultHooksTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { suite.Run(SetUpShared); }
    // Kept apart from SetUpTestSuite and run through the shared suite object, which SetUp asks
    // before it uses the server. The files must be written before Start, as the command line
    // points the process at them.
    static void SetUpShared() {
        scratch = std::make_unique<ScratchDir>();
        scratch->Write("db/qr_content.json", R"([{"id":"q1"}])");
        scratch->Write("data/local/Android/catalog_muzeum.json", kCatalog);
        scratch->Write("hooks.json", R"([{"path":"/Debug/*","status":503,"body":"{\"error\":\"from the file\"}"}])");
        server = std::make_unique<ServerProcess>(
            scratch->path(), std::vector<std::string>{"--db", (*scratch / "museum.db").string(), "--import-dir",
                                                      (*scratch / "db").string(), "--data", (*scratch / "data").string(),
                                                      "--test-hooks", "--hooks-file", (*scratch / "hooks.json").string()});
        std::string error;
        ASSERT_TRUE(server->Start(error)) << error;
    }
    static void TearDownTestSuite() {
        // The pointer is still empty if setup ended before the server object was made.
        if (server) {
            EXPECT_EQ(server->Stop(), 0) << server->Log();
        }
        // The server goes before the folder that holds its database.
        server.reset();
        scratch.reset();
    }
    void SetUp() override {
        if (!suite.Check()) return;
        auto client = Client();
        auto cleared = client.Delete("/_test/hooks");
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with hooks
        // left by the one before.
        ASSERT_TRUE(cleared);
        ASSERT_EQ(cleared->status, 200);
    }

    static httplib::Client Client() { return LocalClient(server->port()); }
    // Takes one hook object or an array of them. A failed ASSERT leaves only this helper; the
    // calling test carries on, already marked as failed.
    static void AddHooks(const std::string& json) {
        auto client = Client();
        auto result = client.Post("/_test/hooks", json, "application/json");
        ASSERT_TRUE(result);
        ASSERT_EQ(result->status, 200) << result->body;
    }

    static std::unique_ptr<ScratchDir> scratch;
    static std::unique_ptr<ServerProcess> server;
    static inline test::SuiteSetup suite;
};
std::unique_ptr<ScratchDir> FaultHooksTest::scratch;
std::unique_ptr<ServerProcess> FaultHooksTest::server;

TEST_F(FaultHooksTest, HooksFromTheFileApplyFromTheStart) {
    // SetUp cleared the hooks, so start a second server that keeps them.
    ServerProcess fresh(scratch->path(), {"--db", (*scratch / "museum.db").string(), "--data",
                                          (*scratch / "data").string(), "--test-hooks", "--hooks-file",
                                          (*scratch / "hooks.json").string()});
    std::string error;
    ASSERT_TRUE(fresh.Start(error)) << error;
    auto client = LocalClient(fresh.port());
    auto result = client.Get("/Debug/catalog_muzeum.json");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 503);
    EXPECT_EQ(result->body, R"({"error":"from the file"})");
    EXPECT_EQ(fresh.Stop(), 0);
}

TEST_F(FaultHooksTest, DelayHoldsTheAnswerBack) {
    // With neither status nor body in the hook, the real answer still arrives, only late.
    AddHooks(R"({"path":"/find","method":"POST","delayMs":600,"times":1})");
    auto client = Client();
    auto start = std::chrono::steady_clock::now();
    auto slow = PostJson(client, "/find", kFind);
    auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(slow);
    EXPECT_EQ(slow->status, 200);
    EXPECT_EQ(slow->body, R"([{"id":"q1"}])");
    EXPECT_GE(elapsed, std::chrono::milliseconds(600));

    // Used up: the next request is answered at once.
    start = std::chrono::steady_clock::now();
    ASSERT_TRUE(PostJson(client, "/find", kFind));
    // The bound lies under the 600 ms delay, so a hook that fired a second time would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

TEST_F(FaultHooksTest, ADelayPastTheClientsTimeOutIsATimeOut) {
    AddHooks(R"({"path":"/Android/catalog_muzeum.json","delayMs":3000})");
    auto client = Client();
    // 0 s plus 300000 µs is 0.3 s, a tenth of the hook's delay. The hook names no method and so
    // holds back HEAD too.
    client.set_read_timeout(0, 300000);
    auto result = client.Head("/Android/catalog_muzeum.json");
    EXPECT_FALSE(result);
    EXPECT_EQ(result.error(), httplib::Error::Read);
}

TEST_F(FaultHooksTest, StatusAndBodyReplaceTheAnswer) {
    // Each hook sets one half of the answer: the first only the status, the second only the body,
    // which therefore keeps its 200.
    AddHooks(R"([{"path":"/find","status":500,"times":2},
                 {"path":"/Android/*","method":"GET","body":"{\"bundles\":7}"}])");
    auto client = Client();
    // Two rounds use up "times":2, so the third request gets the real answer.
    for (int i = 0; i < 2; ++i) {
        auto failed = PostJson(client, "/find", kFind);
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->status, 500);
    }
    auto recovered = PostJson(client, "/find", kFind);
    ASSERT_TRUE(recovered);
    EXPECT_EQ(recovered->status, 200);

    auto replaced = client.Get("/Android/catalog_muzeum.json");
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->status, 200);
    EXPECT_EQ(replaced->body, R"({"bundles":7})");
    auto head = client.Head("/Android/catalog_muzeum.json");  // method "GET" only
    ASSERT_TRUE(head);
    // The real catalog is 29 characters and the replacement 13, so the length shows which one HEAD
    // was answered for.
    EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(std::string(kCatalog).size()));
}

TEST_F(FaultHooksTest, DropClosesTheConnectionWithoutAnAnswer) {
    AddHooks(R"({"path":"/find","drop":true,"times":1})");
    auto client = Client();
    auto dropped = PostJson(client, "/find", kFind);
    EXPECT_FALSE(dropped);
    // A new client opens its own connection, so the dropped one plays no part in the second
    // answer.
    auto again = Client();
    auto next = PostJson(again, "/find", kFind);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->status, 200);
}

TEST_F(FaultHooksTest, TruncateSendsPartOfTheBody) {
    AddHooks(R"([{"path":"/Android/catalog_muzeum.json","truncateBytes":10,"times":1},
                 {"path":"/find","truncateBytes":3,"times":1}])");
    for (const char* what : {"catalog", "find"}) {
        auto client = Client();
        // A failed result carries no response to read, so the receiver collects the bytes as they
        // arrive. Ten bytes of the catalog are {"bundles" with both quotes.
        std::string received;
        httplib::Result result = std::string(what) == "catalog"
                                     ? client.Get("/Android/catalog_muzeum.json",
                                                  [&](const char* data, std::size_t length) {
                                                      received.append(data, length);
                                                      return true;
                                                  })
                                     : PostJson(client, "/find", kFind);
        EXPECT_FALSE(result) << what << " should fail as a short read";
        if (std::string(what) == "catalog") {
            EXPECT_EQ(received, std::string(kCatalog).substr(0, 10));
        }
    }
    auto client = Client();
    // Both hooks were good for one request, so the catalog comes whole again.
    auto whole = client.Get("/Android/catalog_muzeum.json");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->body, kCatalog);
}

TEST_F(FaultHooksTest, BadHooksAreRefused) {
    auto client = Client();
    // In order: empty text, an array entry that is no object, a hook without an effect, a path
    // without its leading slash, a status out of range, a negative delay, one too long, the hooks'
    // own path, and an unknown key.
    for (const char* bad : {"", "[1]", R"({"path":"/find"})", R"({"path":"find","status":500})",
                            R"({"path":"/find","status":42})", R"({"path":"/find","delayMs":-1})",
                            R"({"path":"/find","delayMs":999999})", R"({"path":"/_test/hooks","status":500})",
                            R"({"path":"/find","status":500,"colour":"red"})"}) {
        auto result = client.Post("/_test/hooks", bad, "application/json");
        ASSERT_TRUE(result) << bad;
        EXPECT_EQ(result->status, 400) << bad;
    }
    auto list = client.Get("/_test/hooks");
    ASSERT_TRUE(list);
    // SetUp emptied the list, so this shows that no refused hook was stored.
    EXPECT_EQ(list->body, "[]");
}

TEST(FaultHooksOffTest, WithoutTheFlagThereAreNoHooks) {
    ScratchDir scratch;
    scratch.Write("hooks.json", "[]");
    auto refused = RunTool({"serve", "--db", (scratch / "m.db").string(), "--import-dir", scratch.path().string(),
                            "--hooks-file", (scratch / "hooks.json").string()});
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_NE(refused.output.find("--hooks-file needs --test-hooks"), std::string::npos) << refused.output;

    // The scratch folder itself is the import folder here, so the hooks file must be gone before
    // the server imports from it.
    std::filesystem::remove(scratch / "hooks.json");
    ServerProcess server(scratch.path(), {"--db", (scratch / "m.db").string(), "--import-dir", scratch.path().string()});
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    auto client = LocalClient(server.port());
    for (const char* path : {"/_test/hooks", "/_test/requests"}) {
        auto get = client.Get(path);
        ASSERT_TRUE(get);
        EXPECT_EQ(get->status, 404) << path;
        // The body is a valid hook, so the 404 comes from the missing route and not from bad
        // input.
        auto post = client.Post(path, R"({"path":"/find","status":500})", "application/json");
        ASSERT_TRUE(post);
        EXPECT_EQ(post->status, 404) << path;
    }
    EXPECT_EQ(server.Stop(), 0);
}

}  // namespace
}  // namespace museum_test
