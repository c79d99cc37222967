// The developer tester against the real server: the raw answer, the count and one sorted line per
// record; codes that do not pass the pattern are refused.

#include "app/data/MongoTester.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "tests/app/data/DataServerFixture.h"

namespace data_test {
namespace {

// Loads a scene holding only the tester. Its two methods are then called directly, and the results
// are read from the log, because the tester returns nothing.
class MongoTesterTest : public DataServerFixture {
protected:
    // The fields are filled in while the scene is built, so they are in place before the first
    // step runs Start. The lambda captures copies of the texts and does not depend on the caller's
    // arguments.
    MongoTester& Load(const std::string& language, const std::string& type) {
        // The tester sends no key and this server wants one: the answers come from hooks.
        engine->Scenes().Define("Dev", [url = BaseUrl(), language, type](eng::SceneBuilder& s) {
            auto& tester = s.Object("tester").Add<MongoTester>();
            tester.url = url;
            tester.filter_language = language;
            tester.filter_qr_type = type;
        });
        auto& tester = *engine->Scenes().LoadScene("Dev").Root(0).GetComponent<MongoTester>();
        Step();  // Start creates the client
        return tester;
    }
};

TEST_F(MongoTesterTest, LogsTheAnswerTheCountAndOneSortedLinePerRecord) {
    // The record with key "b" comes first on purpose: the log has to show "a" before it, which
    // proves that the lines are sorted and not merely in the order received.
    const std::string body = R"([{"key":"b","language":"en","content":"Bee"},{"key":"a","language":"en","content":"Ay"}])";
    nlohmann::json hook = {{"path", "/find"}, {"status", 200}, {"body", body}};
    AddHooks(hook.dump());
    auto& tester = Load("en", "audio");
    log->Clear();
    tester.Localization();
    // Waits for the line that sorts last, so by then the whole output is there. The log was
    // cleared after loading, which allows the exact comparison of four lines that follows.
    ASSERT_TRUE(RunUntil([&] { return log->Contains("b : Bee"); }));
    EXPECT_EQ(log->Texts(), (std::vector<std::string>{body, "Count: 2", "a : Ay", "b : Bee"}));
    EXPECT_EQ(Requests()[0]["body"], R"({"collection":"localizations","filter":{"language":"en"}})");
    EXPECT_EQ(Requests()[0]["apiKey"], "absent");

    const std::string qr = R"([{"id":"q2","content_type":"audio"},{"id":"q1","content_type":"audio"}])";
    // Both answers use the path "/find", so the first hook is removed before the second is added.
    // The server's request record carries on, which is why the second request is read at index 1.
    Control().Delete("/_test/hooks");
    AddHooks(nlohmann::json({{"path", "/find"}, {"status", 200}, {"body", qr}}).dump());
    log->Clear();
    tester.QRContent();
    ASSERT_TRUE(RunUntil([&] { return log->Contains("q2 : audio"); }));
    EXPECT_EQ(log->Texts(), (std::vector<std::string>{qr, "Count: 2", "q1 : audio", "q2 : audio"}));
    EXPECT_EQ(Requests()[1]["body"], R"({"collection":"qr_content","filter":{"content_type":"audio"}})");
}

TEST_F(MongoTesterTest, RefusesCodesThatCouldChangeTheFilter) {
    // Each text would close the quoted value in the filter; the first would go on to add a
    // condition of its own. Each method refuses its own code, which gives the two error lines.
    auto& tester = Load("en'},{'$ne':'", "audio'}");
    log->Clear();
    tester.Localization();
    tester.QRContent();
    EXPECT_EQ(log->Texts(eng::LogLevel::Error).size(), 2u) << ::testing::PrintToString(log->Texts());
    RunUntilAnswered();
    EXPECT_TRUE(Requests().empty());
}

TEST_F(MongoTesterTest, AnAnswerThatDoesNotParseIsLogged) {
    // This body is valid JSON, but "key" holds the number 1 where a text is required. The parse
    // therefore fails as a whole, and no count is logged.
    AddHooks(R"({"path":"/find","status":200,"body":"[{\"key\":1}]"})");
    auto& tester = Load("cs", "audio");
    tester.Localization();
    ASSERT_TRUE(RunUntil([&] { return log->ContainsSubstring("could not be read"); }));
    EXPECT_FALSE(log->ContainsSubstring("Count:"));
}

}  // namespace
}  // namespace data_test
