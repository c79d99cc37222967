// The desktop analytics posting its events to a real museum-server on loopback that requires a
// key: with the key the events reach the server's store, without it they stay in the file only,
// and the key is never logged.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/native/FileAnalyticsService.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/RunFramesUntil.h"
#include "tests/support/ServerProcess.h"

namespace {

const char* const kAnalyticsPostKey = "analytics-post-key-42";

using AnalyticsPostTest = test::EngineFixture;

// Four services post in turn to one server with one store. Their counters are checked case by
// case, the store just once at the end, where two events in total prove that the three refused
// cases left nothing behind.
TEST_F(AnalyticsPostTest, EventsReachTheServerWithTheKeyAndStayInTheFileWithout) {
    museum_test::ScratchDir scratch;
    scratch.Write("db/qr_content.json", R"([{"id":"q1"}])");
    scratch.Write("key.txt", kAnalyticsPostKey);
    museum_test::ServerProcess server(
        scratch.path(), {"--role", "local", "--db", (scratch / "museum.db").string(), "--import-dir",
                         (scratch / "db").string(), "--data", scratch.path().string(), "--api-key-file",
                         (scratch / "key.txt").string()});
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    const std::string address = "http://127.0.0.1:" + std::to_string(server.port());

    struct Case {
        const char* name;
        // An empty function and a function that returns an empty string are separate rows: the
        // first means no key source at all, the second a source with nothing to give yet.
        std::function<std::string()> key;
        int sent;
        int failed;
    };
    // Sent and failed add up to 2 in each row, one for each recorded event; the wait in the loop
    // relies on that sum.
    const Case cases[] = {
        {"with the key", [] { return std::string(kAnalyticsPostKey); }, 2, 0},
        {"before the key is known", [] { return std::string(); }, 0, 2},
        {"with no key source", {}, 0, 2},
        {"with a wrong key", [] { return std::string("not-the-key"); }, 0, 2},
    };
    for (const auto& c : cases) {
        // A file per case keeps the line count from including lines of the case before.
        const auto file = scratch / (std::string(c.name) + ".jsonl");
        eng::FileAnalyticsService service({file.string(), address, {"analytics"}, std::nullopt, c.key});
        service.RecordEvent("qrOpened", {{"qrContent", std::string(c.name)}});
        service.RecordEvent("qrClosed", {{"qrContent", std::string(c.name)}, {"qrWatchTime", 2.0f}});
        // Outcomes arrive while frames run. Waiting for sent plus failed ends in the refused cases
        // too, where SentCount stays 0.
        ASSERT_TRUE(test::RunFramesUntil(*engine, [&] { return service.SentCount() + service.FailedCount() == 2; }))
            << c.name;
        EXPECT_EQ(service.SentCount(), c.sent) << c.name;
        EXPECT_EQ(service.FailedCount(), c.failed) << c.name;
        // The service is still alive here, so both lines have to be in the file before its
        // destructor runs.
        std::ifstream in(file);
        int lines = 0;
        for (std::string line; std::getline(in, line);) ++lines;
        EXPECT_EQ(lines, 2) << c.name << ": the file keeps every event";
    }
    EXPECT_FALSE(log->ContainsSubstring(kAnalyticsPostKey)) << "the key is never logged";
    EXPECT_TRUE(log->ContainsSubstring("was kept in the file but not sent"));

    // Copied while the server runs, to explain a bad exit code in the next check and to be
    // searched further down.
    const std::string serverLog = server.Log();
    EXPECT_EQ(server.Stop(), 0) << serverLog;
    // The tool prints one line per stored event, so counting newlines counts events: 2 from the
    // first case and 0 from the others.
    auto events = museum_test::RunTool({"events", "--db", (scratch / "museum.db").string()});
    ASSERT_EQ(events.exitCode, 0) << events.output;
    EXPECT_EQ(std::count(events.output.begin(), events.output.end(), '\n'), 2) << events.output;
    EXPECT_NE(events.output.find(R"("qrContent":"with the key")"), std::string::npos) << events.output;
    EXPECT_NE(serverLog.find("refused /analytics: Api-Key missing"), std::string::npos) << serverLog;
    EXPECT_NE(serverLog.find("refused /analytics: Api-Key wrong"), std::string::npos) << serverLog;
}

// The address the app learns from its configuration after analytics started: asked at each post,
// and only an http(s) one is posted to.
TEST_F(AnalyticsPostTest, AnAddressLearntLaterIsPostedToWhenItIsHttp) {
    museum_test::ScratchDir scratch;
    scratch.Write("db/qr_content.json", R"([{"id":"q1"}])");
    // No key file is given to this server, so posts without a key are accepted.
    museum_test::ServerProcess server(scratch.path(), {"--role", "local", "--db", (scratch / "museum.db").string(),
                                                       "--import-dir", (scratch / "db").string(), "--data",
                                                       scratch.path().string()});
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    std::string learnt;  // what the configuration has told so far
    // The last setting is a lookup function that holds a reference to learnt, so learnt is
    // declared first and outlives the service.
    eng::FileAnalyticsService service(
        {(scratch / "events.jsonl").string(), "", {"analytics"}, std::nullopt, {}, [&] { return learnt; }});
    service.RecordEvent("qrOpened", {{"qrContent", std::string("before")}});
    learnt = "file:///etc/passwd";
    service.RecordEvent("qrOpened", {{"qrContent", std::string("not http")}});
    learnt = "http://127.0.0.1:" + std::to_string(server.port()) + "/";
    service.RecordEvent("qrOpened", {{"qrContent", std::string("learnt")}});
    // Just the third event gets an outcome. The first two, recorded before an http address was
    // known, count as neither sent nor failed, yet RecordedCount includes them.
    ASSERT_TRUE(test::RunFramesUntil(*engine, [&] { return service.SentCount() + service.FailedCount() == 1; }));
    EXPECT_EQ(service.SentCount(), 1);
    EXPECT_EQ(service.RecordedCount(), 3);
    EXPECT_TRUE(log->ContainsSubstring("not posting to file:///etc/passwd: not an http(s) address"));
    EXPECT_EQ(server.Stop(), 0);
    auto events = museum_test::RunTool({"events", "--db", (scratch / "museum.db").string()});
    EXPECT_EQ(std::count(events.output.begin(), events.output.end(), '\n'), 1) << events.output;
    EXPECT_NE(events.output.find(R"("qrContent":"learnt")"), std::string::npos) << events.output;
}

}  // namespace
