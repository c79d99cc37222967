// The document-database client: the requests as they go on the wire, and every outcome against a
// real museum-server process (answers, refusals, HTTP errors, cut and slow answers).

#include "app/data/MongoDBClient.h"

#include <gtest/gtest.h>

#include <optional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/core/Component.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/net/HttpClient.h"
#include "tests/app/data/DataServerFixture.h"

namespace data_test {
namespace {

// An empty behaviour: the tests only need a component on which sequences can be started and
// stopped.
class Owner : public eng::Behaviour {};

// Gives the value of the first header whose name matches exactly, upper and lower case included. A
// missing header comes back as "<absent>", so one table column can expect either a key or its
// absence, and an empty value would still show as something else.
std::string HeaderValue(const eng::HttpRequest& request, const std::string& name) {
    for (const auto& [key, value] : request.headers)
        if (key == name) return value;
    return "<absent>";
}

// Only builds requests and compares their parts, so it needs neither an engine nor a server.
TEST(MongoDBClientRequest, FindAndDistinctAsSent) {
    struct Case {
        const char* what;
        eng::HttpRequest request;
        const char* url;
        const char* body;
        const char* apiKey;
    };
    MongoDBClient keyed("http://db.test/api", "k3y");
    MongoDBClient keyless("http://db.test/api/", "");
    const Case cases[] = {
        {"apostrophes become double quotes", keyed.BuildFindRequest("localizations", "{'language':'cs'}"),
         "http://db.test/api/find", R"({"collection":"localizations","filter":{"language":"cs"}})", "k3y"},
        {"an empty filter", keyed.BuildFindRequest("qr_content", "{}"), "http://db.test/api/find",
         R"({"collection":"qr_content","filter":{}})", "k3y"},
        {"a trailing slash is kept", keyless.BuildFindRequest("poi_content", "{}"), "http://db.test/api//find",
         R"({"collection":"poi_content","filter":{}})", "<absent>"},
        {"distinct replaces nothing", keyless.BuildDistinctRequest("poi_categories", "name"),
         "http://db.test/api//distinct", R"({"collection":"poi_categories","field":"name"})", "<absent>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.request.method, eng::HttpMethod::Post);
        EXPECT_EQ(c.request.url, c.url);
        EXPECT_EQ(c.request.body, c.body);
        EXPECT_EQ(HeaderValue(c.request, "Content-Type"), "application/json");
        EXPECT_EQ(HeaderValue(c.request, "Api-Key"), c.apiKey);
        EXPECT_DOUBLE_EQ(c.request.timeoutSeconds, MongoDBClient::kTimeoutSeconds);
    }
    // Counted by hand: 14 characters up to the collection's colon, 15 for the quoted name, 10 for
    // the filter's key with its comma and colon, 17 for the inner object and 1 closing brace make
    // 57. Swapping apostrophes for double quotes keeps the length.
    EXPECT_EQ(keyed.BuildFindRequest("localizations", "{'language':'cs'}").body.size(), 57u);
    EXPECT_DOUBLE_EQ(MongoDBClient::kTimeoutSeconds, 30.0);
}

// Drives the client as a component would: a step is started as a sequence on `owner`, the engine
// runs until the step ends, and the callback from Deliver() stores the body where Run() waits for
// it. A step that ends without a callback leaves the result empty, which is how the failure tests
// tell silence from an empty answer.
class MongoDBClientTest : public DataServerFixture {
protected:
    void SetUp() override {
        DataServerFixture::SetUp();
        engine->Scenes().Define("S", [](eng::SceneBuilder& s) { s.Object("tester").Add<Owner>(); });
        owner = engine->Scenes().LoadScene("S").Root(0).GetComponent<Owner>();
    }

    // Runs one request on the owner until its step ends; the answer, or none when no callback came.
    std::optional<std::string> Run(eng::Sequence step, std::chrono::milliseconds wait = std::chrono::seconds(10)) {
        // Both variables live on this stack frame, and the callback reaches `got` only through
        // `answer`. That pointer is cleared before returning, so a later callback is counted but
        // writes nothing here.
        std::optional<std::string> got;
        bool ended = false;
        answer = &got;
        // The callback alone cannot show the end, because a failed request makes none. Watch()
        // therefore marks the end of the step itself.
        owner->StartSequence(Watch(std::move(step), &ended));
        EXPECT_TRUE(RunUntil([&] { return ended; }, wait)) << "the step did not end";
        answer = nullptr;
        return got;
    }
    // Waits for the step and then sets the flag, whether or not the step called back. The step is
    // taken by value, so the coroutine's own frame keeps it alive across the suspension; `ended`
    // is only borrowed from the caller.
    static eng::Sequence Watch(eng::Sequence step, bool* ended) {
        co_await step;
        *ended = true;
    }
    // A loopback port that nothing listens on.
    static int UnusedPort() {
        // The port in the zeroed address is 0, which asks the system to pick a free one, and
        // getsockname reads back its choice. The socket is closed without ever listening, so a
        // connection to that port is refused. If bind or getsockname fails, the result stays -1.
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        int port = -1;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
        ::close(fd);
        return port;
    }
    // Makes a callback that counts every call, even when no Run() is waiting. A callback that
    // arrives after its step was stopped thus still shows up in `callbacks`.
    MongoDBClient::Callback Deliver() {
        return [this](const std::string& body) {
            if (answer) *answer = body;
            ++callbacks;
        };
    }

    Owner* owner = nullptr;
    // Points at the result of the Run() in progress and is null between runs.
    std::optional<std::string>* answer = nullptr;
    int callbacks = 0;
};

TEST_F(MongoDBClientTest, FindDeliversTheServersWholeAnswer) {
    MongoDBClient client(BaseUrl(), kApiKey);
    auto body = Run(client.Find("localizations", "{'language':'en'}", Deliver()));
    ASSERT_TRUE(body);
    auto documents = nlohmann::json::parse(*body);
    ASSERT_TRUE(documents.is_array());
    std::size_t english = 0;
    // Adds one for each English document, as true counts as 1. The expected size comes from the
    // demo data itself, so changing that data does not break the test.
    for (const auto& d : DemoCollection("localizations")) english += d["language"] == "en";
    EXPECT_EQ(documents.size(), english);
    for (const auto& d : documents) EXPECT_EQ(d["language"], "en");

    // The server's own record of what arrived. It confirms that one call sends one request and
    // that the apostrophes were already replaced on the wire.
    auto requests = Requests();
    ASSERT_EQ(requests.size(), 1u) << requests.dump();
    EXPECT_EQ(requests[0]["path"], "/find");
    EXPECT_EQ(requests[0]["apiKey"], "accepted");
    EXPECT_EQ(requests[0]["contentType"], "application/json");
    EXPECT_EQ(requests[0]["body"], R"({"collection":"localizations","filter":{"language":"en"}})");
}

TEST_F(MongoDBClientTest, FindDistinctAnswersTheValues) {
    MongoDBClient client(BaseUrl(), kApiKey);
    auto body = Run(client.FindDistinct("localizations", "language", Deliver()));
    ASSERT_TRUE(body);
    // Both sides are parsed first, so spacing does not matter, but the order of the values does:
    // "cs" has to come before "en".
    EXPECT_EQ(nlohmann::json::parse(*body), nlohmann::json::parse(R"(["cs","en"])"));
}

TEST_F(MongoDBClientTest, FailuresLogTheErrorAndNeverCallBack) {
    struct Case {
        const char* what;
        std::string hook;  // on /find and /distinct
        const char* errorPart;
    };
    // The last two cases have no status to look for, so their expected part is empty. Searching
    // for an empty text succeeds at position 0, which leaves the line count and the non-empty
    // check to do the work.
    const Case cases[] = {
        {"404", R"({"path":"/*","status":404,"body":"{\"error\":\"gone\"}"})", "404"},
        {"500", R"({"path":"/*","status":500,"body":"{\"error\":\"broken\"}"})", "500"},
        {"a cut answer", R"({"path":"/*","truncateBytes":10})", ""},
        {"a dropped connection", R"({"path":"/*","drop":true})", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case's hook matches the same paths, so it has to go before the next one is
        // added.
        Control().Delete("/_test/hooks");
        AddHooks(c.hook);
        MongoDBClient client(BaseUrl(), kApiKey);
        // The same failure goes through both calls because they report it at different levels:
        // Find as Info, FindDistinct as Error.
        for (bool distinct : {false, true}) {
            log->Clear();
            auto step = distinct ? client.FindDistinct("qr_content", "id", Deliver()) : client.Find("qr_content", "{}", Deliver());
            auto body = Run(std::move(step), std::chrono::seconds(5));
            // The body is only printed when the expectation fails, and then it holds a value, so
            // the dereference is valid.
            EXPECT_FALSE(body) << *body;
            // The step has ended: it logs nothing more.
            auto level = distinct ? eng::LogLevel::Error : eng::LogLevel::Info;
            ASSERT_EQ(log->Texts(level).size(), 1u) << ::testing::PrintToString(log->Texts());
            EXPECT_NE(log->Texts(level)[0].find(c.errorPart), std::string::npos) << log->Texts(level)[0];
            EXPECT_FALSE(log->Texts(level)[0].empty());
        }
    }
    // Checked after the loops, so it covers four failures times two calls, eight requests in
    // total.
    EXPECT_EQ(callbacks, 0);
}

// Status 200 with no body is still an answer. The callback runs with "", so the result holds an
// empty text instead of holding nothing, as it would after a failure.
TEST_F(MongoDBClientTest, AnEmptyAnswerIsDeliveredAsAnEmptyText) {
    AddHooks(R"({"path":"/find","status":200,"body":""})");
    MongoDBClient client(BaseUrl(), "");
    auto body = Run(client.Find("qr_content", "{}", Deliver()));
    ASSERT_TRUE(body);
    EXPECT_EQ(*body, "");
    // Without a key the request carries no Api-Key header.
    EXPECT_EQ(Requests()[0]["apiKey"], "absent");
}

// Without a hook the server checks the key itself and answers 401. The client treats that like
// other HTTP errors: one Info line with the status, and no callback.
TEST_F(MongoDBClientTest, WithoutTheKeyTheServerRefuses) {
    MongoDBClient client(BaseUrl(), "");
    auto body = Run(client.Find("qr_content", "{}", Deliver()), std::chrono::seconds(5));
    EXPECT_FALSE(body);
    ASSERT_EQ(log->Texts(eng::LogLevel::Info).size(), 1u);
    EXPECT_NE(log->Texts(eng::LogLevel::Info)[0].find("401"), std::string::npos) << log->Texts()[0];
}

TEST_F(MongoDBClientTest, AServerThatIsDownIsReportedAtOnce) {
    int port = UnusedPort();
    ASSERT_GT(port, 0);

    MongoDBClient client("http://127.0.0.1:" + std::to_string(port), kApiKey);
    auto started = std::chrono::steady_clock::now();
    auto body = Run(client.Find("qr_content", "{}", Deliver()), std::chrono::seconds(3));
    EXPECT_FALSE(body);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    ASSERT_EQ(log->Texts(eng::LogLevel::Info).size(), 1u);
    // Leaving out the first letter lets both "Connect" and "connect" match.
    EXPECT_NE(log->Texts(eng::LogLevel::Info)[0].find("onnect"), std::string::npos) << log->Texts()[0];
}

TEST_F(MongoDBClientTest, ASlowServerRunsIntoTheTimeOut) {
    // The answer would come after 6 s; the time-out ends the request after about 1 s, and well
    // before the answer even on a slow machine.
    AddHooks(R"({"path":"/find","delayMs":6000})");
    // The third argument replaces the default of 30 seconds for this client.
    MongoDBClient client(BaseUrl(), kApiKey, /*timeoutSeconds=*/1);
    auto started = std::chrono::steady_clock::now();
    auto body = Run(client.Find("qr_content", "{}", Deliver()), std::chrono::seconds(5));
    auto took = std::chrono::steady_clock::now() - started;
    EXPECT_FALSE(body);
    // The lower bound shows that the client really waited and did not fail at once; it sits a
    // little under 1 s to leave room for timer rounding. The upper bound stays below the 6 s at
    // which the answer would come.
    EXPECT_GE(took, std::chrono::milliseconds(900));
    EXPECT_LT(took, std::chrono::milliseconds(5000));
    ASSERT_EQ(log->Texts(eng::LogLevel::Info).size(), 1u);
    EXPECT_NE(log->Texts(eng::LogLevel::Info)[0].find("timed out"), std::string::npos) << log->Texts()[0];
}

TEST_F(MongoDBClientTest, UnsafeNamesAreRefusedWithoutARequest) {
    MongoDBClient client(BaseUrl(), kApiKey);
    // The first name would close the JSON string and add a key "x" to the request. The others are
    // an empty name, one with a space and one with an apostrophe.
    const char* collections[] = {"qr_content\",\"x\":\"", "", "a b", "qr'content"};
    for (const char* collection : collections) {
        // A refused call returns a sequence that is not valid, so there is no step to start. The
        // refusal is logged during the call itself.
        EXPECT_FALSE(client.Find(collection, "{}", Deliver()).Valid()) << collection;
        EXPECT_FALSE(client.FindDistinct(collection, "id", Deliver()).Valid()) << collection;
    }
    EXPECT_FALSE(client.FindDistinct("qr_content", "id\"}", Deliver()).Valid());
    // Four collection names through two calls make eight lines, and the bad field name adds the
    // ninth.
    EXPECT_EQ(log->Texts(eng::LogLevel::Error).size(), 9u) << ::testing::PrintToString(log->Texts());
    RunUntilAnswered();
    EXPECT_TRUE(Requests().empty());
}

TEST_F(MongoDBClientTest, StoppingTheStepEndsTheRequestWithoutACallback) {
    AddHooks(R"({"path":"/find","delayMs":1500})");
    MongoDBClient client(BaseUrl(), kApiKey);
    owner->StartSequence(client.Find("qr_content", "{}", Deliver()));
    // Long enough for the request to be on its way, yet far below the 1500 ms delay, so the stop
    // hits a request that is still waiting for its answer.
    RunWall(std::chrono::milliseconds(200));
    owner->StopAllSequences();
    // A later request, held back as long: the stopped one's answer would have come before it.
    RunUntilAnswered(client.BuildFindRequest("qr_content", "{}"));
    EXPECT_EQ(callbacks, 0);
    // Stopping has to release the transfer as well as silence the callback; otherwise it would
    // still be counted as pending.
    EXPECT_EQ(eng::HttpClient::Get().PendingCount(), 0u);
}

}  // namespace
}  // namespace data_test
