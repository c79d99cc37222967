// The start-up manager in the app's own scenes: launch-link codes, the splash and the start
// scene's error page when there is no connection, one-shot scene callbacks, the AR-to-map switch.

#include "app/startup/InitManager.h"

#include <gtest/gtest.h>

#include "app/data/LocalizationHelper.h"
#include "app/kit/ui/Page.h"
#include "app/kit/ui/SmartPageCollectionSwitcher.h"
#include "app/scenes/AppScenes.h"
#include "app/foundation/DateTimeHelper.h"
#include "engine/core/PreferenceStore.h"
#include "engine/core/SceneManager.h"
#include "engine/core/SceneObject.h"
#include "engine/l10n/LocalizationSystem.h"
#include "engine/l10n/MemoryTableSource.h"
#include "engine/services/FakeRemoteConfigService.h"
#include "engine/services/RemoteConfigSystem.h"
#include "engine/net/CurlTransport.h"
#include "engine/net/HttpClient.h"
#include "engine/core/FrameRunner.h"
#include "app/content/FlexibleContentDelivery.h"
#include "app/foundation/DI.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TestHttpServer.h"

namespace {

class InitManagerTest : public test::EngineFixture {
protected:
    // Clock, remote configuration and texts are replaced before any scene is loaded, because the
    // start scene's manager uses them as soon as it runs.
    void SetUp() override {
        using namespace std::chrono;
        auto& platform = engine->GetPlatform();
        platform.persistentDataPath = dir.path().string();
        engine->GetPrefs().Open(dir / "prefs.json");
        // 10:00 local time, UTC+1.
        engine->SetClock(std::make_unique<eng::ScriptedWallClock>(sys_days(year(2026) / 6 / 1) + hours(9), hours(1)));
        auto fake = std::make_unique<eng::FakeRemoteConfigService>();
        // The raw pointer is taken before the move, since the system owns the fake afterwards. It
        // stays usable only as long as the engine lives.
        config = fake.get();
        engine->System<eng::RemoteConfigSystem>().SetService(std::move(fake));
        auto source = std::make_shared<eng::MemoryTableSource>();
        source->Set("localization.json", R"({"format":1,"locales":[{"code":"en","name":"English"}],
            "startupLocale":"en","stringTables":[],"assetTables":[]})");
        eng::LocalizationSystem::Get().Configure(source);
        AppScenes::Register(engine->Scenes());
    }
    // The engine goes first on purpose. Members of this class are destroyed before those of the
    // base, so without the reset the scratch folder would vanish while the engine still had its
    // preference file there.
    void TearDown() override { engine.reset(); }

    // Loads the start scene and runs one frame, after which the manager has registered itself as
    // Instance. The link has to be set before the load, as the manager reads it while starting.
    // The reference is good only while that manager exists.
    InitManager& Launch(const std::string& url = "") {
        if (!url.empty()) engine->GetPlatform().launchUrl = url;
        engine->Scenes().LoadScene(AppScenes::kStart);
        Step();
        EXPECT_TRUE(InitManager::Instance);
        return *InitManager::Instance;
    }

    museum_test::ScratchDir dir;
    eng::FakeRemoteConfigService* config = nullptr;
};

struct LinkCase {
    std::string url;
    std::string forceMode;  // empty: not stored
    // Only the presence of the date key is compared for all cases; its value is checked just for
    // the case that stores one.
    bool overrideDate;
};

class LaunchLinkTest : public InitManagerTest, public ::testing::WithParamInterface<LinkCase> {};

// An absent force mode reads as an empty string, so the empty expectation also covers links
// without a code.
TEST_P(LaunchLinkTest, CodesBecomePreferencesOnlyAtTheEndOfTheLink) {
    const LinkCase& c = GetParam();
    Launch(c.url);
    EXPECT_EQ(eng::Prefs::GetString(InitManager::kForceModeKey), c.forceMode) << c.url;
    EXPECT_EQ(eng::Prefs::HasKey(InitManager::kWifiOverrideDateKey), c.overrideDate) << c.url;
    if (c.overrideDate) {
        // 10:00 at launch: the visitor counts as inside the museum until 11:00 of the same day.
        std::string text = eng::Prefs::GetString(InitManager::kWifiOverrideDateKey);
        // The clock stands at 09:00 UTC with an offset of one hour, so launch is at 10:00 local
        // time and one hour more gives 11:00+01:00. The text carries its offset, and parsing it
        // with the same offset must give hour 11 again.
        EXPECT_EQ(text, "2026-06-01T11:00:00.0000000+01:00");
        auto parsed = Tools::DateTimeHelper::ParseDateTime(text, std::chrono::hours(1));
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->Civil().hour, 11);
    }
}

// The fourth link contains a valid code followed by more path and must store nothing. The last one
// uses another parameter name, so what counts is how the link ends and not which parameter holds
// the code.
INSTANTIATE_TEST_SUITE_P(Links, LaunchLinkTest,
                         ::testing::Values(LinkCase{"", "", false},
                                           LinkCase{"https://museum.example/open?code=QA7-mPwRbHt3Jc", "MAP", false},
                                           LinkCase{"https://museum.example/open?code=QA7-vLnGdKe5Ws", "AR", false},
                                           LinkCase{"https://museum.example/QA7-mPwRbHt3Jc/more", "", false},
                                           LinkCase{"https://museum.example/open?c=BypassNetLan-3k9$h%z", "", true}));

// The connectivity check is counted by the fake, which shows that the splash runs to its end first
// even when the device is offline.
TEST_F(InitManagerTest, NoConnectionPlaysTheWholeSplashThenShowsTheStartScenesErrorPage) {
    config->online = false;
    auto& init = Launch();
    // The splash: 1 + 4 + 1 + 2 seconds of waits before the configuration is asked for.
    RunFor(7.9);
    // 7.9 s stops just short of the 8 s of waits, and the next 0.5 s carries the time past them. A
    // change to any of the waits means changing both numbers.
    EXPECT_EQ(config->connectivityChecks, 0);
    RunFor(0.5);
    EXPECT_EQ(config->connectivityChecks, 1);
    EXPECT_TRUE(log->Contains(eng::LogLevel::Error, "[INIT] Cannot initialize remote config"));
    EXPECT_TRUE(log->Contains(eng::LogLevel::Error,
                              "[INIT] Couldn't initialize config and local server is not available => no internet error"));
    RunFor(2);
    // The switcher must have turned to the very page the manager holds as its error page, and that
    // page must be showing too.
    EXPECT_EQ(init.collectionSwitcher->CurrentPage.Get(), init.initErrorBlob.Get());
    EXPECT_TRUE(init.initErrorBlob->CurrentState());
    // A long further wait shows that the error page is the end of the road: the UI scene is not
    // loaded behind it.
    RunFor(20);
    EXPECT_FALSE(engine->Scenes().IsLoaded(AppScenes::kUI));
    EXPECT_FALSE(log->ContainsSubstring("[INIT] Start UI"));
}

// Round one gives first, second and closed; round two gives only again. The callback added during
// the dispatch must wait for the next opening: had it run in the same one, again would stand
// before closed.
TEST_F(InitManagerTest, SceneCallbacksRunOnceInOrderAndMaySubscribeAgain) {
    config->online = false;
    auto& init = Launch();
    std::vector<std::string> calls;
    init.SubscribeOnSceneOpened(AppScenes::kMap, [&] { calls.push_back("first"); });
    init.SubscribeOnSceneOpened(AppScenes::kMap, [&] {
        calls.push_back("second");
        init.SubscribeOnSceneOpened(AppScenes::kMap, [&] { calls.push_back("again"); });
    });
    init.SubscribeOnSceneClosed(AppScenes::kMap, [&] { calls.push_back("closed"); });
    for (int round = 0; round < 2; ++round) {
        engine->Scenes().LoadSceneAsync(AppScenes::kMap);
        // Loading and unloading are asynchronous, so each gets two frames to finish and to run its
        // callbacks before the next request.
        Step(2);
        engine->Scenes().UnloadSceneAsync(AppScenes::kMap);
        Step(2);
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "closed", "again"}));
    // The log lines are written on each load and unload, also in round two, where no closing
    // callback is left.
    EXPECT_EQ(log->Count("OnSceneLoaded: Map"), 2);
    EXPECT_EQ(log->Count("OnSceneUnloaded: Map"), 2);
}

// The second call comes before any frame has run, while isMainClosing is still set, so it must not
// start another unload. The flag falls back once the scene is really gone, ready for a later
// switch.
TEST_F(InitManagerTest, LeavingTheARModeTwiceClosesTheARSceneOnce) {
    config->online = false;
    auto& init = Launch();
    engine->Scenes().LoadSceneAsync(AppScenes::kMain);
    Step(2);
    ASSERT_TRUE(engine->Scenes().IsLoaded(AppScenes::kMain));
    init.DeinitARAndSwitchToMap();
    init.DeinitARAndSwitchToMap();
    EXPECT_TRUE(init.isMainClosing);
    Step(3);
    EXPECT_FALSE(engine->Scenes().IsLoaded(AppScenes::kMain));
    EXPECT_FALSE(init.isMainClosing);
    EXPECT_EQ(log->Count("OnSceneUnloaded: Main"), 1);
}

// Quitting is a request kept by the platform, so the test process itself goes on.
TEST_F(InitManagerTest, CloseAppQuits) {
    config->online = false;
    Launch().CloseApp();
    EXPECT_TRUE(log->Contains("Close app"));
    EXPECT_TRUE(eng::Platform::QuitRequested());
}

// The start-up against a museum server on loopback: where the database is asked and whether the
// bell rings follow what the local-server check found.
class InitManagerServerTest : public InitManagerTest {
protected:
    // The routes are registered before the server starts, and the real transport replaces the
    // engine's own so that requests truly reach loopback. The platform name has to match the
    // folder in the catalog route.
    void SetUp() override {
        InitManagerTest::SetUp();
        local.Server().Get("/StandaloneWindows64/catalog_muzeum.json", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"format":1,"bundles":[],"assets":[]})", "application/json");
        });
        local.Server().Post("/find", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("[]", "application/json");
        });
        local.Start();
        engine->GetPlatform().platformName = "StandaloneWindows64";
        engine->GetPlatform().appVersion = "1.0.0";
        engine->System<eng::HttpClient>().SetTransport(std::make_unique<eng::CurlTransport>());
    }
    // Must be called before StartUp. The configured version equals the appVersion set in SetUp,
    // and the remote database address points at a port where nobody listens, so only the local
    // server can ever answer a database request.
    void Configure(const std::string& localAddress) {
        config->config = nlohmann::json::parse(R"({"projectId":"p1","catalogName":"catalog_muzeum.json",
            "bucketId-Win":"bucket-win","environments":{"production":{"version":"1.0.0","badge":"latest",
            "db_url":"https://127.0.0.1:)" + std::to_string(test::TestHttpServer::UnusedPort()) + R"(",
            "api_key":"key","local_server_address":")" + localAddress + R"("}}})");
    }
    // Runs the start-up until the UI scene has taken over (or the time is up).
    void StartUp(const std::function<void(InitManager&)>& beforeChecks = {}) {
        auto& init = Launch();
        // This is the one moment when the start scene's objects exist but the splash has not yet
        // reached the server checks, so switches can still be changed here.
        if (beforeChecks) beforeChecks(init);
        eng::FrameRunner runner(*engine, {});
        // The bound of 3600 frames makes a start-up that hangs end in a failed expectation and not
        // in an endless loop.
        for (int i = 0; i < 60 * 60 && !log->ContainsSubstring("[INIT] Init process done successfully"); ++i)
            runner.RunFrame();
    }
    // Reads the address back from the log. The search at position 0 accepts only lines that begin
    // with the prefix, which is 23 characters long, and the first such line wins.
    std::string DatabaseAddress() const {
        for (const auto& text : log->Texts())
            if (text.rfind("Initializing with url: ", 0) == 0) return text.substr(23);
        return "none";
    }

    test::TestHttpServer local;
};

struct LocalCheckCase {
    const char* what;
    bool localUp;
    // Off means that the local server is never probed, even though it may be running.
    bool checkEnabled;
    bool local;  // the database is asked on the local server and the bell rings
    const char* error;
};

class LocalCheckTest : public InitManagerServerTest, public ::testing::WithParamInterface<LocalCheckCase> {};

TEST_P(LocalCheckTest, TheDatabaseAndTheBellFollowTheLocalServerCheck) {
    const LocalCheckCase& c = GetParam();
    // An unused port stands for a museum without a server: the address is well formed, but the
    // connection is refused.
    const std::string localAddress =
        c.localUp ? local.Url() : "http://127.0.0.1:" + std::to_string(test::TestHttpServer::UnusedPort());
    Configure(localAddress);
    StartUp([&](InitManager&) {
        // The switch is set through the container because the delivery object is created by the
        // start scene and is not reachable from the fixture.
        if (!c.checkEnabled) DI::TryGet<FlexibleContentDelivery>()->checkLocalContentServer = false;
    });
    ASSERT_TRUE(log->ContainsSubstring("[INIT] Init process done successfully"));
    // Both sides are booleans: the logged address must equal the local one exactly when the case
    // expects local use.
    EXPECT_EQ(DatabaseAddress() == localAddress, c.local) << DatabaseAddress();
    // The bell leaves a stored key when it has rung, so the key's presence stands in for the
    // sound.
    EXPECT_EQ(eng::Prefs::HasKey(InitManager::kInitBellPlayedKey), c.local);
    EXPECT_TRUE(log->Contains(eng::LogLevel::Info, std::string("Handle error ") + c.error));
}

// The third case has a running server but no check. It must end like the second, which shows that
// the result of the check decides and not whether the server is reachable.
INSTANTIATE_TEST_SUITE_P(
    Servers, LocalCheckTest,
    ::testing::Values(LocalCheckCase{"the museum's server answers", true, true, true, "None"},
                      LocalCheckCase{"nothing answers at the museum", false, true, false, "NoInternet"},
                      LocalCheckCase{"the check is off: never checked, so never used", true, false, false,
                                     "NoInternet"}));

TEST_F(InitManagerServerTest, AMissingErrorPageIsLoggedAsNullAndTheStartGoesOn) {
    Configure("http://127.0.0.1:" + std::to_string(test::TestHttpServer::UnusedPort()));
    // A UI scene with the intro's stages but no error page.
    engine->Scenes().Define(AppScenes::kUI, [](eng::SceneBuilder& s) { s.Object("Canvas"); });
    StartUp();
    EXPECT_TRUE(log->Contains(eng::LogLevel::Info, "Error blob: null"));
    EXPECT_TRUE(log->Contains(eng::LogLevel::Error, "[INIT] The UI scene brought no UI_Intro"));
    EXPECT_TRUE(log->ContainsSubstring("[INIT] Init process done successfully"));
}

}  // namespace
