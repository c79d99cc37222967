// Two museum-server processes on one PostgreSQL database, as a museum group runs them behind a load
// balancer: what is imported through one is served by the other, and what phones send to either
// is listed through the other.

#include "tests/host/museum_server/HttpHelpers.h"
#include "tests/support/PostgresTestCluster.h"
#include "tests/support/ServerProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <memory>

namespace museum_test {
namespace {

TEST(PostgresServersTest, TwoServersOnOneDatabaseServeWhatEitherWasGiven) {
    std::string error;
    const std::string url = test::FreshPostgresDatabase(error);
    ASSERT_FALSE(url.empty()) << error;
    ScratchDir scratch;
    scratch.Write("db/localizations.json", R"([{"key":"b","language":"cs"},{"key":"a","language":"en"}])");
    scratch.Write("data/local/Android/catalog_muzeum.json", "{}");
    const std::vector<std::string> common = {"--role", "local", "--db", url, "--data", (scratch / "data").string()};
    auto withImport = common;
    withImport.insert(withImport.end(), {"--import-dir", (scratch / "db").string()});
    ServerProcess first(scratch.path(), withImport);
    ASSERT_TRUE(first.Start(error)) << error;
    ServerProcess second(scratch.path(), common);
    ASSERT_TRUE(second.Start(error)) << error << "\n" << first.Log();

    auto find = [](ServerProcess& server, const std::string& body) {
        auto client = LocalClient(server.port());
        auto result = PostJson(client, "/find", body);
        EXPECT_TRUE(result) << body;
        if (!result) return std::string();
        EXPECT_EQ(result->status, 200) << result->body;
        return result->body;
    };
    // Imported by the first at its start, served by the second.
    EXPECT_EQ(find(second, R"({"collection":"localizations","filter":{"language":"cs"}})"),
              R"([{"key":"b","language":"cs"}])");

    // Imported while both serve: each answers with the new documents on its next request.
    auto rooms = scratch.Write("more/rooms.json", R"([{"z":2,"a":1},{"id":"r2"}])");
    auto import = RunTool({"import", "--db", url, rooms.string()});
    ASSERT_EQ(import.exitCode, 0) << import.output;
    EXPECT_EQ(find(second, R"({"collection":"rooms"})"), R"([{"z":2,"a":1},{"id":"r2"}])");
    EXPECT_EQ(find(first, R"({"collection":"rooms","filter":{"id":"r2"}})"), R"([{"id":"r2"}])");
    auto replaced = scratch.Write("again/localizations.json", R"([{"key":"c","language":"cs"}])");
    ASSERT_EQ(RunTool({"import", "--db", url, replaced.string()}).exitCode, 0);
    EXPECT_EQ(find(first, R"({"collection":"localizations","filter":{"language":"cs"}})"),
              R"([{"key":"c","language":"cs"}])");
    EXPECT_EQ(find(second, R"({"collection":"localizations","filter":{"language":"cs"}})"),
              R"([{"key":"c","language":"cs"}])");

    // Events and triggers sent to either server are listed from the one database.
    auto firstClient = LocalClient(first.port());
    auto secondClient = LocalClient(second.port());
    auto sent = PostJson(firstClient, "/analytics", R"([{"name":"qrOpened","params":{"qrContent":"doc-1"}}])");
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->status, 200) << sent->body;
    sent = PostJson(secondClient, "/analytics", R"({"name":"qrClosed","time":"2026-01-01T10:00:00Z"})");
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->status, 200) << sent->body;
    auto trigger = PostJson(secondClient, "/trigger_experience", R"({"name":"vb"})");
    ASSERT_TRUE(trigger);
    EXPECT_EQ(trigger->status, 200);

    auto events = RunTool({"events", "--db", url});
    ASSERT_EQ(events.exitCode, 0) << events.output;
    EXPECT_EQ(std::count(events.output.begin(), events.output.end(), '\n'), 2) << events.output;
    EXPECT_NE(events.output.find(R"("name":"qrOpened","params":{"qrContent":"doc-1"})"), std::string::npos)
        << events.output;
    EXPECT_NE(events.output.find(R"("time":"2026-01-01T10:00:00Z","name":"qrClosed")"), std::string::npos)
        << events.output;
    auto triggers = RunTool({"triggers", "--db", url});
    EXPECT_NE(triggers.output.find(R"("name":"vb")"), std::string::npos) << triggers.output;

    EXPECT_EQ(first.Stop(), 0) << first.Log();
    EXPECT_EQ(second.Stop(), 0) << second.Log();
}

// Each server counts its own writes; the event cap still holds for the two together, as each
// counts the stored events again at most a second after the other's writes.
TEST(PostgresServersTest, TheEventCapHoldsForServersSharingTheDatabase) {
    std::string error;
    const std::string url = test::FreshPostgresDatabase(error);
    ASSERT_FALSE(url.empty()) << error;
    ScratchDir scratch;
    scratch.Write("data/local/Android/catalog_muzeum.json", "{}");
    const std::vector<std::string> args = {"--role", "local", "--db", url, "--data", (scratch / "data").string(),
                                           "--max-events", "4"};
    ServerProcess first(scratch.path(), args);
    ASSERT_TRUE(first.Start(error)) << error;
    ServerProcess second(scratch.path(), args);
    ASSERT_TRUE(second.Start(error)) << error;
    auto post = [](ServerProcess& server, int events) {
        std::string batch = "[";
        for (int i = 0; i < events; ++i) batch += std::string(i ? "," : "") + R"({"name":"photoTaken"})";
        auto client = LocalClient(server.port());
        auto result = PostJson(client, "/analytics", batch + "]");
        return result ? result->status : 0;
    };
    EXPECT_EQ(post(first, 3), 200);
    // Past the second's recount interval: it sees the first's three.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(post(second, 2), 507);
    EXPECT_EQ(post(second, 1), 200);
    EXPECT_EQ(post(first, 1), 507);
    auto events = RunTool({"events", "--db", url});
    EXPECT_EQ(std::count(events.output.begin(), events.output.end(), '\n'), 4) << events.output;
}

}  // namespace
}  // namespace museum_test
