// The remote configuration service: the answer format, values by key with defaults, and the
// desktop service against a real museum-server process in its cloud role.

#include "engine/services/FakeRemoteConfigService.h"
#include "engine/services/HttpRemoteConfigService.h"
#include "engine/services/RemoteConfigSystem.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/FrameRunner.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/SuiteSetup.h"
#include "tests/support/TestHttpServer.h"

namespace {

using eng::ConfigRequestStatus;
using eng::HttpRemoteConfigService;

TEST(RemoteConfigAnswerTest, OnlySuccessWithAConfigObjectCounts) {
    struct Case {
        const char* body;
        ConfigRequestStatus status;
        // A fragment that the error text must contain, not the whole text. For the success row it
        // is empty, and find matches an empty fragment in any text, so only the status is tested
        // there.
        const char* error;
    };
    // The row with the key lacks its last closing brace, so it fails while being parsed and not
    // because of its contents.
    const Case cases[] = {
        {R"({"status":"success","config":{"projectId":"p"}})", ConfigRequestStatus::Success, ""},
        {R"({"status":"failed","config":{}})", ConfigRequestStatus::Failed, "reported the fetch as failed"},
        {R"({"status":"maybe","config":{}})", ConfigRequestStatus::Failed, "unknown status"},
        {R"({"config":{}})", ConfigRequestStatus::Failed, "no status"},
        {R"({"status":"success","config":[1]})", ConfigRequestStatus::Failed, "no configuration object"},
        {R"({"status":"success","config":{"api_key":"SECRET-1234"})", ConfigRequestStatus::Failed, "not usable"},
        {R"([])", ConfigRequestStatus::Failed, "not a JSON object"},
    };
    for (const auto& c : cases) {
        auto answer = HttpRemoteConfigService::ParseAnswer(c.body, 1024);
        EXPECT_EQ(answer.status, c.status) << c.body;
        EXPECT_NE(answer.error.find(c.error), std::string::npos) << c.body << ": " << answer.error;
        // A damaged answer that carries a key does not leak it into the error text.
        EXPECT_EQ(answer.error.find("SECRET"), std::string::npos) << answer.error;
    }
    // The second argument is the size limit. 2000 blanks against 1024 must be refused for their
    // size, with an error that says so, before the missing JSON is reported.
    EXPECT_NE(HttpRemoteConfigService::ParseAnswer(std::string(2000, ' '), 1024).error.find("larger than"),
              std::string::npos);
}

class RemoteConfigServiceTest : public test::EngineFixture {
protected:
    // Runs frames as a host does, waiting for the network up to one step each.
    template <class Pred>
    bool RunUntil(Pred done, int maxFrames = 1200) {
        eng::FrameRunner runner(*engine, {});
        for (int i = 0; i < maxFrames && !done(); ++i) runner.RunFrame();
        return done();
    }
    // Ownership passes to the system. Callers go on with the returned reference, as their own
    // pointer is empty after the move.
    eng::RemoteConfigService& Install(std::unique_ptr<eng::RemoteConfigService> service) {
        auto& system = engine->System<eng::RemoteConfigSystem>();
        system.SetService(std::move(service));
        return system.Current();
    }
};

TEST_F(RemoteConfigServiceTest, ValuesByKeyWithDefaults) {
    auto fake = std::make_unique<eng::FakeRemoteConfigService>();
    fake->config = {{"projectId", "p1"}, {"count", 3}, {"environments", {{"production", {{"version", "1.0.0"}}}}},
                    {"asText", R"({"a":1})"}};
    auto& service = Install(std::move(fake));
    // Before the first fetch the configuration is an empty object, so lookups give their defaults.
    EXPECT_EQ(service.ConfigJson(), "{}");
    int reports = 0;
    service.FetchCompleted.Add([&](const eng::ConfigResponse& r) {
        ++reports;
        EXPECT_EQ(r.requestStatus, ConfigRequestStatus::Success);
    });
    service.FetchConfigs(nlohmann::json::object(), nlohmann::json::object());
    EXPECT_EQ(reports, 0) << "reported inside the call";
    // The report comes with a later frame and not from inside FetchConfigs, so a caller can still
    // add its handler after the call.
    Step();
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(service.GetString("projectId", "d"), "p1");
    EXPECT_EQ(service.GetString("missing", "d"), "d");
    // The value is the number 3. It is not converted to text; the default is returned as if the
    // key were missing.
    EXPECT_EQ(service.GetString("count", "d"), "d");  // not a text
    EXPECT_EQ(service.GetJson("environments", "{}"), R"({"production":{"version":"1.0.0"}})");
    // A value that is itself a text holding JSON comes back as that JSON, without being quoted a
    // second time.
    EXPECT_EQ(service.GetJson("asText", "{}"), R"({"a":1})");
    EXPECT_EQ(service.GetJson("missing", "{}"), "{}");
}

TEST_F(RemoteConfigServiceTest, AFailedFetchKeepsTheEarlierValues) {
    auto owned = std::make_unique<eng::FakeRemoteConfigService>();
    // Kept to change the fake after its ownership has moved to the system, which holds the service
    // for the rest of the test.
    auto* fake = owned.get();
    fake->config = {{"projectId", "p1"}};
    auto& service = Install(std::move(owned));
    service.FetchConfigs({}, {});
    Step();
    fake->fetchStatus = ConfigRequestStatus::Failed;
    fake->config = {{"projectId", "p2"}};
    std::optional<eng::ConfigResponse> last;
    // Added after the first fetch has been reported, so it records only the second one.
    service.FetchCompleted.Add([&](const eng::ConfigResponse& r) { last = r; });
    service.FetchConfigs({}, {});
    Step();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->requestStatus, ConfigRequestStatus::Failed);
    // The failed fetch had p2 on offer, and still the value from the successful one remains.
    EXPECT_EQ(service.GetString("projectId"), "p1");
}

// The desktop service against the reference server's cloud role.
class HttpRemoteConfigTest : public RemoteConfigServiceTest {
protected:
    // GoogleTest calls this once before the first test of the suite, so all its tests share one
    // server process. SetUp then checks the shared preparation before each test.
    static void SetUpTestSuite() { suite.Run(SetUpShared); }
    void SetUp() override { suite.Check(); }
    static void SetUpShared() {
        scratch = std::make_unique<museum_test::ScratchDir>();
        scratch->Write("db/poi_content.json", "[]");
        // The two ${...} marks are filled in by the server when it answers: the sign-in test
        // expects its own address and the key from key.txt in their place.
        scratch->Write("data/remote-config.json",
                       R"({"projectId":"brodec-museum","environments":{"production":{"db_url":"${cloud}","api_key":"${api_key}"}}})");
        scratch->Write("key.txt", "cloud-key-0123456789");
        // The files must be written before this point, as the command line hands their paths to
        // the process.
        server = std::make_unique<museum_test::ServerProcess>(
            scratch->path(), std::vector<std::string>{"--role", "cloud", "--plain-http", "--db",
                                                      (*scratch / "museum.db").string(), "--import-dir",
                                                      (*scratch / "db").string(), "--data", (*scratch / "data").string(),
                                                      "--api-key-file", (*scratch / "key.txt").string()});
        std::string error;
        ASSERT_TRUE(server->Start(error)) << error;
    }
    static void TearDownTestSuite() {
        // The server goes first, since its database and data lie in the scratch directory that is
        // removed next.
        server.reset();
        scratch.reset();
    }
    // Needs the running server, whose port is known only at run time.
    static std::string Url(const std::string& path) {
        return "http://127.0.0.1:" + std::to_string(server->port()) + path;
    }
    // Runs the service's start-up steps and one fetch; the fetch's report.
    std::optional<eng::ConfigResponse> FetchWith(eng::RemoteConfigService& service) {
        std::optional<eng::ConfigResponse> response;
        service.FetchCompleted.Add([&](const eng::ConfigResponse& r) { response = r; });
        service.FetchConfigs(nlohmann::json::object(), nlohmann::json::object());
        // If no report comes within the frame limit, the optional stays empty and the callers'
        // ASSERT_TRUE stops the test.
        RunUntil([&] { return response.has_value(); });
        return response;
    }

    static inline std::unique_ptr<museum_test::ScratchDir> scratch;
    static inline std::unique_ptr<museum_test::ServerProcess> server;
    static inline test::SuiteSetup suite;
};

TEST_F(HttpRemoteConfigTest, FetchesTheConfigurationWithSignIn) {
    auto owned = std::make_unique<HttpRemoteConfigService>(eng::HttpRemoteConfigSettings{Url("/remote-config")});
    // PlayerId is read through the concrete type, so this pointer is kept beside the interface
    // reference that Install returns.
    auto* http = owned.get();
    auto& service = Install(std::move(owned));

    auto online = service.CheckConnectivity();
    ASSERT_TRUE(RunUntil([&] { return online.IsDone(); }));
    EXPECT_TRUE(online.Succeeded()) << online.Error();
    // The order matters: signing in fails until InitializeServices has succeeded, and initializing
    // alone does not sign in.
    EXPECT_FALSE(service.SignInAnonymously().Succeeded()) << "sign-in before the services start";
    EXPECT_TRUE(service.InitializeServices().Succeeded());
    EXPECT_FALSE(service.IsSignedIn());
    EXPECT_TRUE(service.SignInAnonymously().Succeeded());
    EXPECT_TRUE(service.IsSignedIn());
    EXPECT_EQ(http->PlayerId().size(), 32u);

    auto response = FetchWith(service);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->requestStatus, ConfigRequestStatus::Success) << response->error;
    EXPECT_EQ(service.GetString("projectId"), "brodec-museum");
    auto environments = nlohmann::json::parse(service.GetJson("environments"));
    // Url with an empty path is the server's bare address, which must have replaced the mark in
    // the data file.
    EXPECT_EQ(environments["production"]["db_url"], Url(""));
    EXPECT_EQ(environments["production"]["api_key"], "cloud-key-0123456789");
}

TEST_F(HttpRemoteConfigTest, ServerProblemsFailTheFetch) {
    test::TestHttpServer broken;
    // The real server gives only sound answers on its configuration path, so this one supplies the
    // others: here well-formed JSON that reports a failure, below a body cut off in the middle of
    // a key.
    broken.Server().Post("/rc-failed", [](const httplib::Request&, httplib::Response& r) {
        r.set_content(R"({"status":"failed"})", "application/json");
    });
    broken.Server().Post("/rc-cut", [](const httplib::Request&, httplib::Response& r) {
        r.set_content(R"({"status":"success","con)", "application/json");
    });
    broken.Start();
    struct Case {
        std::string url;
        const char* error;
    };
    const Case cases[] = {
        {Url("/no-such-path"), "404"},
        {broken.Url("/rc-failed"), "reported the fetch as failed"},
        {broken.Url("/rc-cut"), "not usable"},
        {"http://127.0.0.1:" + std::to_string(test::TestHttpServer::UnusedPort()) + "/remote-config", ""},
        {"", "no remote configuration address"},
        {"ftp://127.0.0.1/remote-config", "not an http or https URL"},
    };
    for (const auto& c : cases) {
        // A new service for each address, so the empty configuration checked at the end of the
        // turn cannot be affected by an earlier case.
        auto& service = Install(std::make_unique<HttpRemoteConfigService>(eng::HttpRemoteConfigSettings{c.url}));
        auto response = FetchWith(service);
        ASSERT_TRUE(response) << c.url;
        EXPECT_EQ(response->requestStatus, ConfigRequestStatus::Failed) << c.url;
        EXPECT_NE(response->error.find(c.error), std::string::npos) << c.url << ": " << response->error;
        EXPECT_EQ(service.ConfigJson(), "{}");
    }
}

TEST_F(HttpRemoteConfigTest, ConnectivityFailsWhenNothingAnswers) {
    int port = test::TestHttpServer::UnusedPort();
    auto& service = Install(std::make_unique<HttpRemoteConfigService>(
        eng::HttpRemoteConfigSettings{"http://127.0.0.1:" + std::to_string(port) + "/remote-config"}));
    auto online = service.CheckConnectivity();
    // The result may be read only once the operation is done, hence the ASSERT before it.
    ASSERT_TRUE(RunUntil([&] { return online.IsDone(); }));
    EXPECT_FALSE(online.Succeeded());
    EXPECT_FALSE(online.Error().empty());
}

}  // namespace
