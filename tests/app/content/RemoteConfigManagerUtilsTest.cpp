// The remote configuration of the app with a scripted service: environment and bucket choice,
// the paths it derives, the lifecycle of one attempt per run, and the masked configuration line.

#include "app/content/RemoteConfigManagerUtils.h"

#include <gtest/gtest.h>

#include "engine/core/SceneManager.h"
#include "engine/services/FakeRemoteConfigService.h"
#include "engine/services/RemoteConfigSystem.h"
#include "tests/support/EngineFixture.h"

namespace {

using Status = RemoteConfigManagerUtils::InitializationStatus;
using Env = RemoteConfigManagerUtils::EnvironmentState;

// Only the badge varies. The host joins the project id "P" from Config() with the ".cdn.test" that
// Fresh() sets, and the bucket is the one for Windows. The text ends in "?path=", so a file name
// can be appended directly: Root("prod") + "catalog_muzeum.json" is the whole catalogue path.
std::string Root(const std::string& badge) {
    return "https://P.cdn.test/client_api/v1/environments/production/buckets/B-win/release_by_badge/" + badge +
           "/entry_by_path/content/?path=";
}

// Staging and development share version 1.0.1 on purpose, so a test can see which is tried first.
// Their other members differ from level to level, so a value read from the wrong environment shows
// up as a mismatch.
nlohmann::json Config() {
    return {{"projectId", "P"},
            {"catalogName", "catalog_muzeum.json"},
            {"bucketId-Android", "B-android"},
            {"bucketId-IOS", "B-ios"},
            {"bucketId-Win", "B-win"},
            {"bucketId-Debug", "B-debug"},
            {"environments",
             {{"production",
               {{"version", "1.0.0"}, {"badge", "prod"}, {"db_url", "https://db.prod"}, {"api_key", "prod-key-123456"},
                {"local_server_address", "http://10.0.0.5:8080"}}},
              {"staging",
               {{"version", "1.0.1"}, {"badge", "stage"}, {"db_url", "https://db.stage"}, {"api_key", "stage-key-123456"},
                {"local_server_address", "http://10.0.0.6:8080"}}},
              {"development",
               {{"version", "1.0.1"}, {"badge", "latest"}, {"db_url", "https://db.dev"}, {"api_key", "dev-key-123456"},
                {"local_server_address", "http://10.0.0.7:8080"}}}}}};
}

// Fresh() may be called again inside a test to begin another run, as the table tests do for each
// row. The raw pointers below own nothing and must be read again after each Fresh().
class RemoteConfigManagerUtilsTest : public test::EngineFixture {
protected:
    void SetUp() override {
        // The scene has to be defined before it is loaded, and loaded before Fresh() can put a
        // component into it.
        engine->Scenes().Define("Test", [](eng::SceneBuilder&) {});
        scene = &engine->Scenes().LoadScene("Test");
        Fresh();
    }

    // A new service and a new component, as at the start of a run.
    void Fresh() {
        auto owned = std::make_unique<eng::FakeRemoteConfigService>();
        // The pointer is taken before the move below hands ownership to the system. Afterwards it
        // is the tests' way to script the service and read its counters.
        fake = owned.get();
        fake->config = Config();
        engine->System<eng::RemoteConfigSystem>().SetService(std::move(owned));
        engine->GetPlatform().platformName = "StandaloneWindows64";
        engine->GetPlatform().appVersion = "1.0.0";
        // Nothing is removed here. After several calls in one test the scene has held several
        // components, and config points to the newest.
        config = &scene->CreateRoot("RemoteConfig").Add<RemoteConfigManagerUtils>();
        config->contentDeliveryHost = ".cdn.test";
        // Clearing comes last, so a line logged by an earlier run cannot satisfy a check on this
        // one.
        log->Clear();
    }

    // Initializes and runs frames until a callback ran; which one.
    std::string Initialize() {
        std::string outcome;
        config->InitializeRemoteConfig([&] { outcome = "success"; }, [&] { outcome = "error"; });
        for (int i = 0; i < 20 && outcome.empty(); ++i) Step();
        return outcome;
    }

    eng::Scene* scene = nullptr;
    eng::FakeRemoteConfigService* fake = nullptr;
    RemoteConfigManagerUtils* config = nullptr;
};

TEST_F(RemoteConfigManagerUtilsTest, ProductionVersionDerivesEveryValue) {
    // Starts without a value, so a callback that never ran cannot be mistaken for one that saw
    // some status.
    std::optional<Status> statusInSuccess;
    bool done = false;
    config->InitializeRemoteConfig([&] {
        statusInSuccess = config->initializationStatus();
        done = true;
    });
    for (int i = 0; i < 20 && !done; ++i) Step();
    ASSERT_TRUE(done);
    // The success callback runs before the status becomes Initialized.
    EXPECT_EQ(statusInSuccess, Status::Initializing);
    // The loop stops as soon as the callback has run, so the status must change before control
    // comes back to the test, not a frame later.
    EXPECT_EQ(config->initializationStatus(), Status::Initialized);
    EXPECT_EQ(config->internetStatus(), RemoteConfigManagerUtils::InternetConnectionStatus::Connected);
    EXPECT_EQ(config->environment, Env::production);
    EXPECT_EQ(config->Badge(), "prod");
    EXPECT_EQ(config->DbUrl(), "https://db.prod");
    EXPECT_EQ(config->ApiKey(), "prod-key-123456");
    EXPECT_EQ(config->LocalServerAddress(), "http://10.0.0.5:8080");
    std::string root = Root("prod");
    EXPECT_EQ(config->RemoteRootPath(), root);
    EXPECT_EQ(config->CatalogPath(), root + "catalog_muzeum.json");
    EXPECT_EQ(fake->signIns, 1);
    // Both attribute sets go out as empty JSON objects, which do not compare equal to null.
    EXPECT_EQ(fake->lastUserAttributes, nlohmann::json::object());
    EXPECT_EQ(fake->lastAppAttributes, nlohmann::json::object());

    // The texts are matched as they stand, with both spellings of the tag, "[RemoteConfig]" and
    // "[Remote Config]".
    for (const char* line : {"[RemoteConfig] Initialization started", "[Remote Config] Running on Windows platform",
                             "[Remote Config] Set env to Production: 1.0.0", "[RemoteConfig] Initialization success",
                             "[Remote Config Summary] environment: production",
                             "[Remote Config Summary] bucketIdString: B-win", "[Remote Config Summary] Badge: prod",
                             "[Remote Config Summary] DbUrl: https://db.prod"})
        EXPECT_TRUE(log->Contains(line)) << line;
    EXPECT_TRUE(log->Contains("[Remote Config Summary] CatalogPath: " + root + "catalog_muzeum.json"));
}

TEST_F(RemoteConfigManagerUtilsTest, TheConfigurationLineNeverCarriesAKey) {
    // One key also sits in a member with another name, and "environments" comes as JSON text.
    auto cfg = Config();
    cfg["note"] = "copy of stage-key-123456";
    cfg["environments"] = cfg["environments"].dump();
    fake->config = cfg;
    // Success here also requires that "environments" is understood when it arrives as text instead
    // of as an object.
    ASSERT_EQ(Initialize(), "success");
    std::string line;
    // Comparing rfind(..., 0) with 0 accepts only a text that begins with the prefix. If several
    // do, the last one is kept.
    for (const auto& text : log->Texts())
        if (text.rfind("[Remote Config] Service config fetched: ", 0) == 0) line = text;
    // Without this check a configuration that was never logged would pass the searches below,
    // since an empty line holds no key.
    ASSERT_FALSE(line.empty());
    for (const char* key : {"prod-key-123456", "stage-key-123456", "dev-key-123456"})
        EXPECT_EQ(line.find(key), std::string::npos) << line;
    EXPECT_NE(line.find("B-win"), std::string::npos) << "the rest stays readable: " << line;
    // Version 1.0.0 selects production, so this is the key in use during the run. It must be
    // absent from all the log lines, not just from the configuration line.
    for (const auto& text : log->Texts()) EXPECT_EQ(text.find("prod-key-123456"), std::string::npos) << text;
}

TEST_F(RemoteConfigManagerUtilsTest, EnvironmentByVersion) {
    struct Case {
        const char* version;
        Env environment;
        const char* badge;
        const char* line;
    };
    // The comparison is exact: "1.0.0" is production, but the same text with a blank at its end is
    // unknown and falls back to development, just as 2.0.0 does.
    const Case cases[] = {
        {"1.0.0", Env::production, "prod", "[Remote Config] Set env to Production: 1.0.0"},
        // Listed as staging and as development: staging is tested first.
        {"1.0.1", Env::staging, "stage", "[Remote Config] Set env to Staging: 1.0.1"},
        {"2.0.0", Env::development, "latest", "[Remote Config] Unknown version number, switching to Development: 2.0.0"},
        {"1.0.0 ", Env::development, "latest", "[Remote Config] Unknown version number, switching to Development: 1.0.0 "},
    };
    for (const auto& c : cases) {
        // A component makes one attempt per run, so each row needs a new one. The version is set
        // afterwards because Fresh() puts it back to 1.0.0.
        Fresh();
        engine->GetPlatform().appVersion = c.version;
        ASSERT_EQ(Initialize(), "success") << c.version;
        EXPECT_EQ(config->environment, c.environment) << c.version;
        EXPECT_EQ(config->Badge(), c.badge) << c.version;
        EXPECT_TRUE(log->Contains(c.line)) << c.line;
    }
    Fresh();
    auto cfg = Config();
    // In Config() the development version is hidden behind staging, so reaching that level by its
    // own number takes a version of its own. The whole level is replaced, which also leaves it
    // without db_url.
    cfg["environments"]["development"] = {{"version", "3.0.0"}, {"badge", "dev3"}};
    fake->config = cfg;
    engine->GetPlatform().appVersion = "3.0.0";
    ASSERT_EQ(Initialize(), "success");
    EXPECT_TRUE(log->Contains("[Remote Config] Set env to Development: 3.0.0"));
    EXPECT_EQ(config->Badge(), "dev3");
    // A loaded configuration with a missing member gives an empty string, whereas a configuration
    // that is not loaded makes the getter throw.
    EXPECT_EQ(config->DbUrl(), "") << "a member missing from the level reads as empty";
}

TEST_F(RemoteConfigManagerUtilsTest, BucketByPlatformAndDebugVersion) {
    struct Case {
        const char* platform;
        const char* version;
        const char* bucket;
        const char* line;
    };
    // The two debug versions take the debug bucket on Android and on iOS alike, so the version
    // outranks the platform. Linux has no bucket, yet its initialization still succeeds.
    const Case cases[] = {
        {"Android", "1.0.0", "B-android", "[Remote Config] Running on Android platform"},
        {"iOS", "1.0.0", "B-ios", "[Remote Config] Running on iOS platform"},
        {"StandaloneWindows64", "1.0.0", "B-win", "[Remote Config] Running on Windows platform"},
        {"Android", "1.4.0d", "B-debug", "[Remote Config] Running in debug mode (using bucketId-Debug)"},
        {"iOS", "1.4.999", "B-debug", "[Remote Config] Running in debug mode (using bucketId-Debug)"},
        {"Linux", "1.0.0", "", nullptr},
    };
    for (const auto& c : cases) {
        Fresh();
        engine->GetPlatform().platformName = c.platform;
        engine->GetPlatform().appVersion = c.version;
        ASSERT_EQ(Initialize(), "success") << c.platform;
        // The "?" tells an id that was never set from one set to an empty string. Linux must give
        // the second.
        EXPECT_EQ(config->bucketIdString.value_or("?"), c.bucket) << c.platform << " " << c.version;
        if (c.line) {
            EXPECT_TRUE(log->Contains(c.line)) << c.line;
        }
    }
    // Fresh() clears the log for each row, so only the lines of the final row are left here.
    EXPECT_TRUE(log->ContainsSubstring("is not supported for cloud content")) << "the last case, Linux";
}

TEST_F(RemoteConfigManagerUtilsTest, OfflineFailsOnceAndTheRunDoesNotRetry) {
    fake->online = false;
    ASSERT_EQ(Initialize(), "error");
    EXPECT_EQ(config->internetStatus(), RemoteConfigManagerUtils::InternetConnectionStatus::Disconnected);
    // A failure does not put the status back. It stays at Initializing, and a later call then
    // counts as a repeat.
    EXPECT_EQ(config->initializationStatus(), Status::Initializing);
    // The connection is back, so being offline cannot be what stops the second call.
    fake->online = true;
    bool called = false;
    // Both callbacks set the flag because a repeated call runs neither. A caller must not wait for
    // an answer to it.
    config->InitializeRemoteConfig([&] { called = true; }, [&] { called = true; });
    Step(10);
    EXPECT_FALSE(called);
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning, "[RemoteConfig] Repeated attempt to RemoteConfig initializition sent"));
    // The count stays at 1: the repeated call is turned away before it even looks at the
    // connection.
    EXPECT_EQ(fake->connectivityChecks, 1);
    EXPECT_THROW(config->DbUrl(), RemoteConfigNotLoadedError);
}

TEST_F(RemoteConfigManagerUtilsTest, EachFailedStepCallsError) {
    auto failFetch = [](eng::FakeRemoteConfigService& f) { f.fetchStatus = eng::ConfigRequestStatus::Failed; };
    auto failStart = [](eng::FakeRemoteConfigService& f) { f.servicesError = "no cloud"; };
    auto failSignIn = [](eng::FakeRemoteConfigService& f) { f.signInError = "refused"; };
    // The fetch itself works here, but production is a number where an object is expected, so the
    // failure comes from reading the configuration.
    auto badEnvironments = [](eng::FakeRemoteConfigService& f) { f.config["environments"] = {{"production", 7}}; };
    // The unary plus turns each lambda into a plain function pointer. Lambdas have distinct types,
    // and the braced list needs a single one.
    for (auto setup : {+failFetch, +failStart, +failSignIn, +badEnvironments}) {
        Fresh();
        // This must follow Fresh(), which replaces the service and its script.
        setup(*fake);
        EXPECT_EQ(Initialize(), "error");
        EXPECT_EQ(config->initializationStatus(), Status::Initializing);
        EXPECT_THROW(config->CatalogPath(), RemoteConfigNotLoadedError);
    }
    // Any status other than "failed" counts as success.
    Fresh();
    fake->fetchStatus = eng::ConfigRequestStatus::Pending;
    EXPECT_EQ(Initialize(), "success");
}

TEST_F(RemoteConfigManagerUtilsTest, AfterSuccessReportsAtOnceWithoutFetching) {
    ASSERT_EQ(Initialize(), "success");
    bool called = false;
    config->InitializeRemoteConfig([&] { called = true; });
    // No frame has run since the call, so the callback was invoked inside it.
    EXPECT_TRUE(called);
    EXPECT_EQ(fake->fetches, 1);
}

TEST_F(RemoteConfigManagerUtilsTest, AGetterBeforeInitializationStartsAFetchAndStillFails) {
    using Get = const std::string& (*)(RemoteConfigManagerUtils&);
    // The small lambdas in the table give different getters one function pointer type, so a single
    // loop can drive them.
    struct Getter {
        Get get;
        const char* message;
    };
    const Getter getters[] = {
        {[](RemoteConfigManagerUtils& c) -> const std::string& { return c.Badge(); }, "Badge was not loaded yet"},
        {[](RemoteConfigManagerUtils& c) -> const std::string& { return c.DbUrl(); }, "DB URL was not loaded yet"},
        {[](RemoteConfigManagerUtils& c) -> const std::string& { return c.ApiKey(); }, "API key was not loaded yet"},
        {[](RemoteConfigManagerUtils& c) -> const std::string& { return c.CatalogPath(); },
         "Catalog path was not loaded yet"},
        {[](RemoteConfigManagerUtils& c) -> const std::string& { return c.RemoteRootPath(); },
         "Remote root path was not loaded yet"},
    };
    for (const auto& g : getters) {
        Fresh();
        try {
            g.get(*config);
            // Reached only if the getter returned a value instead of throwing.
            ADD_FAILURE() << g.message;
        } catch (const RemoteConfigNotLoadedError& e) {
            EXPECT_STREQ(e.what(), g.message);
        }
        // The getter had already started the attempt when it threw, so the caller can try again
        // some frames later.
        EXPECT_EQ(config->initializationStatus(), Status::Initializing);
        Step(10);
        EXPECT_EQ(config->initializationStatus(), Status::Initialized) << "the fetch it started went on";
    }
}

TEST(RemoteConfigMaskTest, MasksKeyMembersAndStrayCopies) {
    // The key sits in four kinds of place: a plain member, a nested member spelled "Api-Key", JSON
    // text inside a string, and an unrelated member. The last can be found only through the list
    // of known secrets in the second argument.
    std::string masked = RemoteConfigManagerUtils::MaskSecrets(
        R"({"api_key":"abcdefgh1","nested":{"Api-Key":"abcdefgh2","apiKey":""},"text":"{\"api_key\":\"abcdefgh3\"}","other":"x abcdefgh4 y"})",
        {"abcdefgh4", "abc"});
    for (const char* secret : {"abcdefgh1", "abcdefgh2", "abcdefgh3", "abcdefgh4"})
        EXPECT_EQ(masked.find(secret), std::string::npos) << masked;
    EXPECT_NE(masked.find(R"("apiKey":"")"), std::string::npos) << "an empty key stays empty: " << masked;
    // Text that breaks off and cannot be parsed is replaced by a notice instead of being printed
    // as it came.
    EXPECT_EQ(RemoteConfigManagerUtils::MaskSecrets("{\"api_key\":", {}).rfind("(not shown", 0), 0u);
}

}  // namespace
