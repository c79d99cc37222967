/*
 * Starts one server process for a whole suite and gives each test a clean slate on it. The scratch
 * folder, the process and the setup result are static and shared; the engine belongs to the single
 * test. Tests reach the server in two ways: through the app's HTTP client, whose answers arrive
 * only while frames run, and through Control, which blocks until the server has replied. Hooks and
 * recorded requests live in the server, so SetUp has to clear them before a test adds or counts
 * its own.
 */
#include "tests/app/data/DataServerFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/data/LocalizationPatcher.h"
#include "engine/l10n/LocalizationSystem.h"
#include "engine/net/HttpClient.h"

namespace data_test {

std::unique_ptr<museum_test::ScratchDir> DataServerFixture::scratch;
std::unique_ptr<museum_test::ServerProcess> DataServerFixture::server;
test::SuiteSetup DataServerFixture::suite;

// The shared setup goes through the suite object so that SetUp can ask it, before each test,
// whether the server is there to be used.
void DataServerFixture::SetUpTestSuite() { suite.Run(SetUpShared); }

// The key file and the data folder are written before the process starts, because its command line
// points to them.
void DataServerFixture::SetUpShared() {
    scratch = std::make_unique<museum_test::ScratchDir>();
    scratch->Write("key.txt", std::string(kApiKey) + "\n");
    scratch->Write("data/local/Debug/catalog_muzeum.json", "{}");
    auto demoDb = std::filesystem::path(museum_test::SourceDir()) / "demo" / "db";
    server = std::make_unique<museum_test::ServerProcess>(
        scratch->path(), std::vector<std::string>{"--role", "local", "--db", (*scratch / "museum.db").string(),
                                                  "--import-dir", demoDb.string(), "--data",
                                                  (*scratch / "data").string(), "--api-key-file",
                                                  (*scratch / "key.txt").string(), "--test-hooks"});
    std::string error;
    // A failed assertion only leaves this function; the tests learn of it through suite.Check.
    ASSERT_TRUE(server->Start(error)) << error;
}

void DataServerFixture::TearDownTestSuite() {
    // The pointer is null when the setup stopped before creating the process. The log is read
    // before Stop so that a bad exit code can be reported together with it.
    if (server) {
        std::string log = server->Log();
        EXPECT_EQ(server->Stop(), 0) << log;
        EXPECT_EQ(log.find(kApiKey), std::string::npos) << "the key must never reach the server's log";
    }
    // The process goes before the folder, because its database and data lie inside that folder.
    server.reset();
    scratch.reset();
}

void DataServerFixture::SetUp() {
    // Without a successful shared setup there may be no server, and Control below would
    // dereference a null pointer.
    if (!suite.Check()) return;
    LocalizationPatcher::ResetSharedState();
    auto control = Control();
    auto cleared = control.Delete("/_test/hooks");
    // The result is false when no HTTP answer came at all, so this has to be checked before the
    // status is read.
    ASSERT_TRUE(cleared);
    ASSERT_EQ(cleared->status, 200);
    auto clearedRequests = control.Delete("/_test/requests");
    ASSERT_TRUE(clearedRequests);
}

void DataServerFixture::TearDown() {
    engine.reset();  // ends the client's transfers before the next test
    LocalizationPatcher::ResetSharedState();
}

void DataServerFixture::RunUntilAnswered(const eng::HttpRequest& marker) {
    // Shared: the answer may still come after a run that gave up.
    auto back = std::make_shared<bool>(false);
    eng::HttpClient::Get().SendUnowned(marker, [back](const eng::HttpResponse&) { *back = true; });
    // The marker's return alone is not enough, because an earlier transfer may still be running
    // beside it; the pending count must reach zero as well.
    EXPECT_TRUE(RunUntil([&] { return *back && eng::HttpClient::Get().PendingCount() == 0; }))
        << "a request did not come back: " << eng::HttpClient::Get().PendingCount() << " pending";
    Step();  // the steps waiting on those answers go on
}

void DataServerFixture::RunUntilAnswered() { RunUntilAnswered(eng::HttpRequest::Get(BaseUrl() + "/_test/requests")); }

std::string DataServerFixture::BaseUrl() { return "http://127.0.0.1:" + std::to_string(server->port()); }

// Calls on this client block the test and run no frames. The limits are in seconds: 2 to connect,
// 10 to wait for data.
httplib::Client DataServerFixture::Control() {
    httplib::Client client("127.0.0.1", server->port());
    client.set_connection_timeout(2);
    client.set_read_timeout(10);
    return client;
}

void DataServerFixture::AddHooks(const std::string& json) {
    auto result = Control().Post("/_test/hooks", json, "application/json");
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200) << result->body;
}

nlohmann::json DataServerFixture::Requests() {
    auto result = Control().Get("/_test/requests");
    // A failed call looks like an empty record, so a test that expects some requests fails on its
    // count instead of crashing here.
    if (!result || result->status != 200) return nlohmann::json::array();
    return nlohmann::json::parse(result->body, nullptr, false);
}

nlohmann::json DataServerFixture::DemoCollection(const std::string& name) {
    std::ifstream in(std::filesystem::path(museum_test::SourceDir()) / "demo" / "db" / (name + ".json"));
    std::stringstream text;
    text << in.rdbuf();
    // Exceptions are turned off: a missing file reads as empty text and gives a discarded value
    // instead of throwing.
    return nlohmann::json::parse(text.str(), nullptr, false);
}

// The locale list is pasted in as raw JSON, so it must be a complete array. The startup locale
// stays cs whatever list is passed.
void DataServerFixture::ConfigureLocales(const std::string& localesJson) {
    tables->Set("localization.json", R"({"format":1,"locales":)" + localesJson + R"(,"startupLocale":"cs",
        "stringTables":[{"collection":"UI Text","file":"ui_text"},{"collection":"CloudLocalization","file":"cloud"}]})");
    ASSERT_TRUE(eng::LocalizationSystem::Get().Configure(tables));
}

std::shared_ptr<eng::StringTable> DataServerFixture::LoadTable(const std::string& collection, const std::string& code) {
    std::shared_ptr<eng::StringTable> table;
    // Kept apart from the table because a null table is a valid answer, meaning that there is
    // none.
    bool answered = false;
    eng::LocalizationSystem::Get().Strings().GetTableAsync(collection, code, nullptr, [&](const auto& t) {
        table = t;
        answered = true;
    });
    EXPECT_TRUE(RunUntil([&] { return answered; }));
    return table;
}

// The arguments are pasted in without escaping, and entries needs its own commas between objects.
// With "UI Text", "cs" and {"key":"a","value":"b"} the result is {"format":1,"collection":"UI
// Text","locale":"cs","entries":[{"key":"a","value":"b"}]}.
std::string TableFile(const std::string& collection, const std::string& code, const std::string& entries) {
    return R"({"format":1,"collection":")" + collection + R"(","locale":")" + code + R"(","entries":[)" + entries +
           "]}";
}

}  // namespace data_test
