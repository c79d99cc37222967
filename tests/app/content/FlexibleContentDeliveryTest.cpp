// Server selection and the content catalog against real museum-server processes: the local role
// over plain HTTP and the cloud role over TLS (its content-delivery host reached on loopback), with
// the remote configuration fetched from the cloud role as the app does at every start.

#include "app/content/FlexibleContentDelivery.h"
#include "app/content/RemoteConfigManagerUtils.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>

#include "engine/content/ContentSystem.h"
#include "engine/content/Sha256.h"
#include "engine/core/FrameRunner.h"
#include "engine/core/PreferenceStore.h"
#include "engine/core/SceneManager.h"
#include "engine/net/CurlTransport.h"
#include "engine/net/HttpClient.h"
#include "engine/services/HttpRemoteConfigService.h"
#include "engine/services/RemoteConfigSystem.h"
#include "tests/host/museum_server/HttpHelpers.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/SuiteSetup.h"
#include "tests/support/TestHttpServer.h"

namespace {

using Availability = FlexibleContentDelivery::ServerAvailability;
using Source = FlexibleContentDelivery::CatalogSource;

// Matches the "*.cdn.test" name in the test certificate. No name lookup is needed, because NewRun
// routes this host to the loopback port of the cloud server.
const char* const kCdnHost = "brodec-museum.cdn.test";
// Has a recognizable value so that it can be searched for: the tests look for it in the client
// log, and the suite's end looks for it in both server logs.
const char* const kKey = "cloud-key-for-content-tests";
const char* const kLocalCatalogPath = "/StandaloneWindows64/catalog_muzeum.json";

// A bundle holding "ar/root.json" with `text`, packed by tar as the content build does.
std::string BundleWith(const museum_test::ScratchDir& scratch, const std::string& name, const std::string& text) {
    // The folder src-<name> exists only on the disk. Packing with -C from inside it makes the
    // entry name exactly "ar/root.json", which is the entry the catalog points to.
    scratch.Write("src-" + name + "/ar/root.json", text);
    std::string tar = (scratch / (name + ".tar")).string();
    auto packed = test::RunProgram(
        "tar", {"--format=ustar", "-cf", tar, "-C", (scratch / ("src-" + name)).string(), "ar/root.json"}, 30);
    // A plain EXPECT, because a function that returns a value cannot use the ASSERT form.
    EXPECT_EQ(packed.exitCode, 0) << packed.output;
    std::ifstream in(tar, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Size and hash are taken from the bundle's own bytes, so a loaded bundle matches its catalog. The
// load path is a placeholder filled in by the client, which lets the same catalog text send
// bundles to the local server or to the cloud. Without a bundle the catalog still lists keys,
// which is all the debug folder test reads.
std::string CatalogOf(const std::string& key, const std::string& bundle = "") {
    return R"({"format":1,"bundles":[{"name":"ar_main.bundle","size":)" + std::to_string(bundle.size()) +
           R"(,"sha256":")" + eng::Sha256::Hex(bundle) +
           R"(","loadPath":"{FlexibleContentDelivery.FlexiblePath}"}],"assets":[{"key":")" + key +
           R"(","type":"ContentInfo","bundle":"ar_main.bundle","entry":"ar/root.json"}]})";
}

// Ends in "?path=", so a file name is appended directly, without a slash.
std::string RemoteRoot() {
    return std::string("https://") + kCdnHost +
           "/client_api/v1/environments/production/buckets/bucket-win/release_by_badge/latest/entry_by_path/content/?path=";
}

// Two server processes are started once and shared by all tests, while the client side, with its
// engine, cache folder and preferences, is made new for a test. State left on the servers would
// therefore reach the next test, which is why hooks and recorded requests are cleared in SetUp. A
// typical test fetches the configuration, pings the local server and then brings up the catalog,
// in that order.
class FlexibleContentDeliveryTest : public test::EngineFixture {
protected:
    static void SetUpTestSuite() { suite.Run(SetUpShared); }
    // An ASSERT that fails here only leaves this function. SetUp therefore asks suite.Check()
    // first, before it uses servers that may never have started.
    static void SetUpShared() {
        scratch = std::make_unique<museum_test::ScratchDir>();
        auto cert = museum_test::RunTool({"make-cert", "--out", (*scratch / "tls").string(), "127.0.0.1", "*.cdn.test"});
        ASSERT_EQ(cert.exitCode, 0) << cert.output;
        scratch->Write("db/poi_content.json", "[]");
        scratch->Write("key.txt", kKey);
        // The texts differ between the servers, so what LoadFirstKey returns proves where the
        // bundle really came from.
        std::string localBundle = BundleWith(*scratch, "local", "from the museum");
        std::string cloudBundle = BundleWith(*scratch, "cloud", "from the cloud");
        // The keys LocalContent, DebugContent and CloudContent differ for the same reason: the key
        // list alone shows which catalog was loaded.
        scratch->Write(std::string("local/data/local") + kLocalCatalogPath, CatalogOf("LocalContent", localBundle));
        scratch->Write("local/data/local/StandaloneWindows64/ar_main.bundle", localBundle);
        scratch->Write("local/data/local/Debug/catalog_muzeum.json", CatalogOf("DebugContent"));
        scratch->Write("cloud/data/cdn/bucket-win/latest/catalog_muzeum.json", CatalogOf("CloudContent", cloudBundle));
        scratch->Write("cloud/data/cdn/bucket-win/latest/ar_main.bundle", cloudBundle);
        // The ${...} parts are filled in by the server. RemoteConfigurationFromTheCloudRole finds
        // the cloud's own address, the API key and the local server's address in their place. Only
        // the production environment has values.
        scratch->Write("cloud/data/remote-config.json", R"({"projectId":"brodec-museum","catalogName":"catalog_muzeum.json",
            "bucketId-Win":"bucket-win","bucketId-Debug":"bucket-debug",
            "environments":{"production":{"version":"1.0.0","badge":"latest","db_url":"${cloud}",
            "api_key":"${api_key}","local_server_address":"${local}"}}})");
        // The local server starts first, because its port is known only then and the cloud role is
        // given that address on its command line.
        local = Start("local", {"--role", "local"});
        ASSERT_TRUE(local);
        cloud = Start("cloud", {"--role", "cloud", "--tls-cert", (*scratch / "tls/cert.pem").string(), "--tls-key",
                                (*scratch / "tls/key.pem").string(), "--local-address", LocalAddress()});
        ASSERT_TRUE(cloud);
    }
    static void TearDownTestSuite() {
        for (auto* server : {&local, &cloud}) {
            // Either server may be null if the shared setup stopped early.
            if (!*server) continue;
            // The log is read before reset() removes the process object that provides it.
            std::string log = (*server)->Log();
            EXPECT_EQ(log.find(kKey), std::string::npos) << "the key must never reach a server log";
            server->reset();
        }
        // Goes last, since the databases, data folders and certificates of both servers lie in it.
        scratch.reset();
    }
    static std::unique_ptr<museum_test::ServerProcess> Start(const std::string& role, std::vector<std::string> args) {
        for (const std::string& a : std::vector<std::string>{"--db", (*scratch / (role + ".db")).string(), "--import-dir", (*scratch / "db").string(),
                              "--data", (*scratch / role / "data").string(), "--api-key-file",
                              (*scratch / "key.txt").string(), "--test-hooks"})
            args.push_back(a);
        auto server = std::make_unique<museum_test::ServerProcess>(scratch->path(), args);
        std::string error;
        if (!server->Start(error)) {
            // Reports the reason here and returns null; the caller's ASSERT_TRUE then ends the
            // shared setup.
            ADD_FAILURE() << error;
            return nullptr;
        }
        return server;
    }
    static std::string LocalAddress() { return "http://127.0.0.1:" + std::to_string(local->port()); }

    void SetUp() override {
        if (!suite.Check()) return;
        // Before the new engine exists, so its first request already meets clean servers and the
        // request counts start at zero.
        ClearHooks();
        NewRun();
    }
    // The engine saves its preferences when it goes: before the run's folder does.
    void TearDown() override { engine.reset(); }

    // A fresh engine as at the start of the app: platform, folders, transport, services, scene.
    void NewRun(const std::function<void(eng::ContentSettings&)>& adjust = {}) {
        // The old engine goes before runDir is replaced, because it saves its preferences into
        // that folder on the way out.
        engine.reset();
        engine = std::make_unique<eng::Engine>();
        // A new folder means an empty cache and no stored keys, so catalogs and bundles are really
        // fetched again.
        runDir = std::make_unique<museum_test::ScratchDir>();
        auto& platform = engine->GetPlatform();
        platform.platformName = "StandaloneWindows64";
        platform.appVersion = "1.0.0";
        platform.persistentDataPath = runDir->path().string();
        engine->GetPrefs().Open(runDir->path() / "prefs.json");
        eng::CurlTransportSettings curl;
        // URLs keep the CDN host and port 443 while the connection goes to the test server, so the
        // address the app builds is tested unchanged. The test certificate is its own authority
        // through caFile.
        curl.hostRoutes = {{std::string(kCdnHost) + ":443", "127.0.0.1:" + std::to_string(cloud->port())}};
        curl.caFile = (*scratch / "tls/cert.pem").string();
        engine->System<eng::HttpClient>().SetTransport(std::make_unique<eng::CurlTransport>(curl));
        engine->System<eng::RemoteConfigSystem>().SetService(std::make_unique<eng::HttpRemoteConfigService>(
            eng::HttpRemoteConfigSettings{"https://127.0.0.1:" + std::to_string(cloud->port()) + "/remote-config"}));
        eng::ContentSettings settings;
        // Must stay below the 4000 ms delay of the "slow" case, or that catalog would arrive in
        // time and no fallback would happen.
        settings.catalogTimeoutSeconds = 2;
        // Runs after the defaults are set, so it can override them, and after runDir exists, so it
        // can write files there.
        if (adjust) adjust(settings);
        engine->System<eng::ContentSystem>().SetSettings(settings);
        engine->Scenes().Define("Init", [](eng::SceneBuilder&) {});
        auto& scene = engine->Scenes().LoadScene("Init");
        auto& root = scene.CreateRoot("Init");
        // These pointers belong to the new scene. Those from before a NewRun are dead, so tests
        // that call it must go through the members again.
        config = &root.Add<RemoteConfigManagerUtils>();
        fcd = &root.Add<FlexibleContentDelivery>();
        fcd->remoteConfig = config;
    }

    // Turns frames while the real network works, up to maxFrames. The final call of done() makes
    // the last frame count.
    template <class Pred>
    bool RunUntil(Pred done, int maxFrames = 1200) {
        eng::FrameRunner runner(*engine, {});
        for (int i = 0; i < maxFrames && !done(); ++i) runner.RunFrame();
        return done();
    }
    void InitConfig() {
        bool ok = false;
        config->InitializeRemoteConfig([&] { ok = true; });
        // Waits for the status, not for the callback, so the separate check of ok shows that the
        // callback came no later than the status.
        ASSERT_TRUE(RunUntil([&] { return config->initializationStatus() == RemoteConfigManagerUtils::InitializationStatus::Initialized; }));
        ASSERT_TRUE(ok);
    }
    void Ping() {
        // Needs the address from InitConfig or one set by hand. The wait ends when the state
        // leaves Requested, whether the server answered or not.
        fcd->PingLocalServer();
        ASSERT_TRUE(RunUntil([&] { return fcd->localServerAvailability != Availability::Requested; }));
    }
    // Brings the catalog up; "success" or "error".
    std::string InitCatalog() {
        std::string outcome;
        // The callbacks append instead of assigning. If both ran, or one ran twice, the text would
        // become "successerror" or "successsuccess" and the comparison in the test would fail.
        fcd->InitAddressables([&] { outcome += "success"; }, [&] { outcome += "error"; });
        RunUntil([&] { return !outcome.empty(); });
        Step(3);  // exactly one callback, once
        return outcome;
    }
    // The start-up path: configuration, ping, catalog.
    std::string StartUp() {
        InitConfig();
        Ping();
        return InitCatalog();
    }

    static void ClearHooks() {
        for (auto* server : {local.get(), cloud.get()}) {
            auto client = Control(*server);
            client->Delete("/_test/hooks");
            client->Delete("/_test/requests");
        }
    }
    // Hooks live in the server process, not in the engine, so they survive NewRun and stay until
    // their "times" are used up or ClearHooks runs.
    static void AddHook(museum_test::ServerProcess& server, const nlohmann::json& hook) {
        auto result = Control(server)->Post("/_test/hooks", hook.dump(), "application/json");
        ASSERT_TRUE(result && result->status == 200) << hook.dump();
    }
    // How many requests with this method and path the server saw.
    static int Requests(museum_test::ServerProcess& server, const std::string& method, const std::string& path) {
        auto result = Control(server)->Get("/_test/requests");
        // No expected count is negative, so a failed query cannot pass for "no requests".
        if (!result) return -1;
        int count = 0;
        for (const auto& r : nlohmann::json::parse(result->body))
            if (r["method"] == method && r["path"] == path) ++count;
        return count;
    }
    // Opens a separate connection past the app's own client. The cloud role speaks only TLS, so it
    // needs a client that knows the test certificate; both kinds are returned through their common
    // base class.
    static std::unique_ptr<httplib::ClientImpl> Control(museum_test::ServerProcess& server) {
        if (&server == cloud.get()) {
            auto client = museum_test::TlsClient("127.0.0.1", server.port(), (*scratch / "tls/cert.pem").string());
            return std::unique_ptr<httplib::ClientImpl>(std::move(client));
        }
        auto client = std::make_unique<httplib::ClientImpl>("127.0.0.1", server.port());
        client->set_read_timeout(10);
        return client;
    }
    std::string Flexible() { return FlexibleContentDelivery::FlexiblePath(); }
    // The text of the first key's root entry, loaded through the content delivery.
    std::string LoadFirstKey() {
        // Takes the first key, so a catalog has to be up already: at(0) throws on an empty list.
        auto op = FlexibleContentDelivery::LoadAddressable(engine->System<eng::ContentSystem>().Keys().at(0), "ContentInfo");
        RunUntil([&] { return op.IsDone(); });
        // The error is returned as text, which makes a failed comparison show the reason.
        return op.Succeeded() ? *op.Result()->bytes : "failed: " + op.Error();
    }
    std::string BundleUrl() {
        auto& content = engine->System<eng::ContentSystem>();
        auto found = content.Locate(content.Keys().at(0));
        std::string error;
        // Gives the error text in place of a URL for the same reason.
        return content.BundleUrl(*found->catalog->FindBundle("ar_main.bundle"), error).value_or(error);
    }

    static inline std::unique_ptr<museum_test::ScratchDir> scratch;
    static inline std::unique_ptr<museum_test::ServerProcess> local;
    static inline std::unique_ptr<museum_test::ServerProcess> cloud;
    static inline test::SuiteSetup suite;
    std::unique_ptr<museum_test::ScratchDir> runDir;
    RemoteConfigManagerUtils* config = nullptr;
    FlexibleContentDelivery* fcd = nullptr;
};

TEST_F(FlexibleContentDeliveryTest, RemoteConfigurationFromTheCloudRole) {
    InitConfig();
    EXPECT_EQ(config->environment, RemoteConfigManagerUtils::EnvironmentState::production);
    EXPECT_EQ(config->LocalServerAddress(), LocalAddress());
    EXPECT_EQ(config->DbUrl(), "https://127.0.0.1:" + std::to_string(cloud->port()));
    EXPECT_EQ(config->ApiKey(), kKey);
    // RemoteRoot names the bucket "bucket-win" and the badge "latest", so this also shows that the
    // values for Windows and production were picked from the configuration.
    EXPECT_EQ(config->CatalogPath(), RemoteRoot() + "catalog_muzeum.json");
    EXPECT_TRUE(log->ContainsSubstring("[Remote Config] Service config fetched: {"));
    // The fetched configuration is logged, but the key inside it must not appear in any line.
    for (const auto& text : log->Texts()) EXPECT_EQ(text.find(kKey), std::string::npos) << text;
}

TEST_F(FlexibleContentDeliveryTest, LocalServerUpGivesTheLocalCatalogAndBundles) {
    ASSERT_EQ(StartUp(), "success");
    EXPECT_EQ(fcd->localServerAvailability, Availability::Available);
    EXPECT_TRUE(fcd->IsLocalServerAvailable());
    EXPECT_TRUE(fcd->IsInitialized());
    EXPECT_EQ(fcd->catalogSource(), Source::Local);
    EXPECT_EQ(engine->System<eng::ContentSystem>().Keys(), std::vector<std::string>{"LocalContent"});
    std::string root = LocalAddress() + "/StandaloneWindows64";
    EXPECT_EQ(Flexible(), root);
    EXPECT_EQ(BundleUrl(), root + "/ar_main.bundle");
    EXPECT_TRUE(log->Contains("FlexiblePath: " + root));
    for (const char* line : {"[FCD] Pinging local server.", "[FCD] Ping result received: Available",
                             "[CheckUrl] Web request process completed.", "[FCD] LoadCatalogsCompleted: Succeeded",
                             "[FCD] Catalog successfully loaded", "[FCD] Initialization finished with status: Success"})
        EXPECT_TRUE(log->Contains(line)) << line;
    EXPECT_TRUE(log->Contains("[FCD] Load content catalog: " + LocalAddress() + kLocalCatalogPath));
    // One quick answer is enough: a successful check sends no second request.
    EXPECT_EQ(Requests(*local, "HEAD", kLocalCatalogPath), 1);

    EXPECT_EQ(LoadFirstKey(), "from the museum");
    EXPECT_EQ(Requests(*local, "GET", "/StandaloneWindows64/ar_main.bundle"), 1);
    // The key is stored by the load, not by the catalog. The leading comma is the empty entry of a
    // list that started out empty.
    EXPECT_EQ(eng::Prefs::GetString("CachedAddressableKeys"), ",LocalContent");
}

TEST_F(FlexibleContentDeliveryTest, LocalServerRefusedFallsBackToTheCloud) {
    InitConfig();
    // Set after InitConfig, which would otherwise replace it with the fetched address. Nothing
    // listens on the port, so the check fails by refusal and not by timeout.
    config->localServerAddress = "http://127.0.0.1:" + std::to_string(test::TestHttpServer::UnusedPort()) + "/";
    Ping();
    EXPECT_EQ(fcd->localServerAvailability, Availability::Unavailable);
    // Quick failures are tried again (how many fit into the first 4 frames depends on the network;
    // the exact rule is pinned with a scripted transport).
    int sent = log->Count("[CheckUrl] Sending web request...");
    EXPECT_GE(sent, 2);
    EXPECT_LE(sent, 4);
    // A retry line comes before each request but the first: three requests give two lines.
    EXPECT_EQ(log->Count("[CheckUrl] Frame count difference is less than 5, retrying..."), sent - 1);
    EXPECT_TRUE(log->Contains("[CheckUrl] All attempts failed or frame count difference exceeded."));
    EXPECT_FALSE(fcd->IsLocalServerAvailable());

    ASSERT_EQ(InitCatalog(), "success");
    // The local catalog is still tried first, whatever the check found.
    EXPECT_TRUE(log->Contains("[FCD] Failed to load catalog from local server, trying remote"));
    EXPECT_EQ(fcd->catalogSource(), Source::Remote);
    EXPECT_EQ(engine->System<eng::ContentSystem>().Keys(), std::vector<std::string>{"CloudContent"});
    EXPECT_EQ(Flexible(), RemoteRoot());
    EXPECT_EQ(BundleUrl(), RemoteRoot() + "ar_main.bundle");
    EXPECT_EQ(LoadFirstKey(), "from the cloud");
}

TEST_F(FlexibleContentDeliveryTest, LocalCatalogFaultsFallBackAndBundlesFollowTheCloudCatalog) {
    struct Case {
        const char* what;
        nlohmann::json hook;
        const char* error;
    };
    // The last column is a piece of text that the log has to contain for that fault. The hooks
    // match GET only, so the HEAD ping still passes and the fault shows up only when the catalog
    // is fetched.
    const Case cases[] = {
        {"404", {{"method", "GET"}, {"path", kLocalCatalogPath}, {"status", 404}}, "404"},
        {"500", {{"method", "GET"}, {"path", kLocalCatalogPath}, {"status", 500}}, "500"},
        {"truncated", {{"method", "GET"}, {"path", kLocalCatalogPath}, {"truncateBytes", 30}}, ""},
        {"malformed", {{"method", "GET"}, {"path", kLocalCatalogPath}, {"body", "{\"format\":1,"}}, "not usable"},
        {"wrong shape", {{"method", "GET"}, {"path", kLocalCatalogPath}, {"body", "{\"format\":1}"}}, "bundles"},
        {"slow", {{"method", "GET"}, {"path", kLocalCatalogPath}, {"delayMs", 4000}}, "timed out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClearHooks();
        // The fixture's engine is replaced for a case, so no catalog or bundle from the case
        // before can be reused.
        NewRun();
        log->Clear();
        auto hook = c.hook;
        // Limits the fault to a single answer. The hook is copied first because the case table is
        // constant.
        hook["times"] = 1;
        AddHook(*local, hook);
        ASSERT_EQ(StartUp(), "success");
        // The ping (HEAD) passed, the catalog did not: bundles come from where the catalog came from.
        EXPECT_EQ(fcd->localServerAvailability, Availability::Available);
        EXPECT_EQ(fcd->catalogSource(), Source::Remote);
        EXPECT_EQ(engine->System<eng::ContentSystem>().Keys(), std::vector<std::string>{"CloudContent"});
        EXPECT_EQ(BundleUrl(), RemoteRoot() + "ar_main.bundle");
        // The local server still holds a bundle of the same name, "ar_main.bundle". Getting the
        // cloud's text shows that it was not mixed with the cloud's catalog.
        EXPECT_EQ(LoadFirstKey(), "from the cloud");
        EXPECT_TRUE(log->Contains("[FCD] Catalog load failed: Failed"));
        EXPECT_TRUE(log->ContainsSubstring(c.error));
        // A delayed request is recorded once it was answered.
        if (!hook.contains("delayMs")) {
            EXPECT_EQ(Requests(*local, "GET", kLocalCatalogPath), 1);
        }
    }
}

TEST_F(FlexibleContentDeliveryTest, BothServersFailingIsAnInternetFault) {
    // The wildcard covers the content paths only. The remote configuration has its own path and
    // still arrives, so InitConfig passes and just the catalog fails.
    AddHook(*cloud, {{"method", "GET"}, {"path", "/client_api/*"}, {"status", 500}});
    InitConfig();
    config->localServerAddress = "http://127.0.0.1:" + std::to_string(test::TestHttpServer::UnusedPort());
    Ping();
    EXPECT_EQ(InitCatalog(), "error");
    EXPECT_FALSE(fcd->IsInitialized());
    EXPECT_TRUE(log->Contains(eng::LogLevel::Error,
                              "[FCD] Failed to load catalog from both local and remote servers => internet fault"));
    EXPECT_TRUE(log->Contains("[FCD] Initialization finished with status: Error"));
}

TEST_F(FlexibleContentDeliveryTest, CheckDisabledUsesTheCloudAtOnce) {
    // Has to be set before the ping, which then leaves the state at Unknown instead of Requested.
    fcd->checkLocalContentServer = false;
    InitConfig();
    fcd->PingLocalServer();
    EXPECT_EQ(fcd->localServerAvailability, Availability::Unknown);
    EXPECT_TRUE(log->Contains("[FCD] Local content server check is disabled."));
    EXPECT_FALSE(fcd->IsLocalServerAvailable());
    // No wait for a ping comes first: with the check disabled the catalog does not depend on its
    // result.
    ASSERT_EQ(InitCatalog(), "success");
    EXPECT_TRUE(log->Contains("[FCD] Load content catalog: " + RemoteRoot() + "catalog_muzeum.json"));
    EXPECT_EQ(Flexible(), RemoteRoot());
    // The recheck on focus regain does not send an AR visitor away when there is no local server.
    std::optional<bool> recheck;
    fcd->RecheckLocalServerAvailability([&](bool available) { recheck = available; });
    // Answered inside the call, with true, although no server was asked.
    EXPECT_EQ(recheck, true);
    // Both methods are counted, because the check uses HEAD and the catalog load uses GET.
    EXPECT_EQ(Requests(*local, "HEAD", kLocalCatalogPath), 0);
    EXPECT_EQ(Requests(*local, "GET", kLocalCatalogPath), 0);
}

TEST_F(FlexibleContentDeliveryTest, SlowPingIsNotRetriedAndAnswersTrueWhileRunning) {
    // The delay of 2500 ms is longer than the clamped timeout of 1 s, so the check runs into the
    // timeout. It applies once, which leaves the later recheck a normal answer.
    AddHook(*local, {{"method", "HEAD"}, {"path", kLocalCatalogPath}, {"delayMs", 2500}, {"times", 1}});
    fcd->pingTimeoutInSeconds = 0;  // clamped to 1 s
    InitConfig();
    EXPECT_TRUE(fcd->IsLocalServerAvailable()) << "starts the check and answers true";
    EXPECT_EQ(fcd->localServerAvailability, Availability::Requested);
    // A second question during the check gives the same answer and must not start another request.
    EXPECT_TRUE(fcd->IsLocalServerAvailable());
    fcd->PingLocalServer();
    EXPECT_TRUE(log->Contains("[FCD] Ping already requested, skipping new request."));
    EXPECT_EQ(Flexible(), LocalAddress() + "/StandaloneWindows64") << "still being checked";
    ASSERT_TRUE(RunUntil([&] { return fcd->localServerAvailability != Availability::Requested; }));
    EXPECT_EQ(fcd->localServerAvailability, Availability::Unavailable);
    EXPECT_TRUE(log->ContainsSubstring("with timeout: 1"));
    // The timeout took far more than the few frames within which a retry is allowed, so one
    // request is all that is sent.
    EXPECT_EQ(log->Count("[CheckUrl] Sending web request..."), 1);

    // A later recheck asks again and moves the state back.
    std::optional<bool> recheck;
    fcd->RecheckLocalServerAvailability([&](bool available) { recheck = available; });
    ASSERT_TRUE(RunUntil([&] { return recheck.has_value(); }));
    // The recheck updates the shared state as well as answering its caller, as the next line
    // shows.
    EXPECT_EQ(recheck, true);
    EXPECT_EQ(fcd->localServerAvailability, Availability::Available);
}

TEST_F(FlexibleContentDeliveryTest, DebugVersionUsesTheDebugFolder) {
    // The remote configuration knows only version 1.0.0, so this has to be set before InitConfig
    // and the address has to be given by hand after it.
    engine->GetPlatform().appVersion = "1.0.999";
    InitConfig();  // unknown version: development, which has no values here
    config->localServerAddress = LocalAddress();
    EXPECT_EQ(fcd->GetLocalContentServerCatalogPath(), LocalAddress() + "/Debug/catalog_muzeum.json");
    Ping();
    EXPECT_EQ(fcd->localServerAvailability, Availability::Available);
    ASSERT_EQ(InitCatalog(), "success");
    EXPECT_EQ(engine->System<eng::ContentSystem>().Keys(), std::vector<std::string>{"DebugContent"});
}

TEST_F(FlexibleContentDeliveryTest, ContentSystemThatCannotStartReportsAnError) {
    // "blocker" is a file, so no folder can be made beneath it and the cache cannot be set up.
    NewRun([this](eng::ContentSettings& s) { s.cacheFolder = (runDir->Write("blocker", "x") / "cache").string(); });
    InitConfig();
    EXPECT_EQ(InitCatalog(), "error");
    int first = log->IndexOf("---------------------");
    ASSERT_GE(first, 0);
    // The search for the closing rule starts two lines after the opening one, so at least one line
    // of the report has to stand between them.
    EXPECT_GE(log->IndexOf("---------------------", first + 2), first + 2);
    EXPECT_TRUE(log->ContainsSubstring("cannot be made"));
    EXPECT_FALSE(fcd->IsInitialized());
}

TEST_F(FlexibleContentDeliveryTest, MainCatalogKeysAreCachedWithoutALoad) {
    // Five keys are offered and three of them are kept: Ghost_INFO, ImageTargets and
    // trackedcontent.Clock. "N CZ" and "Other" hold none of the target words. The hash is only
    // filler of the right length, since no bundle is loaded in this test.
    NewRun([this](eng::ContentSettings& s) {
        std::string sha(64, 'a');
        std::string assets;
        for (const char* key : {"Ghost_INFO", "ImageTargets", "trackedcontent.Clock", "N CZ", "Other"}) {
            if (!assets.empty()) assets += ",";
            assets += std::string(R"({"key":")") + key + R"(","type":"TextAsset","bundle":"m.bundle","entry":"e"})";
        }
        s.mainCatalogFile = runDir
                                ->Write("main.json", R"({"format":1,"bundles":[{"name":"m.bundle","size":1,"sha256":")" +
                                                         sha + R"(","loadPath":"file:///x"}],"assets":[)" + assets + "]}")
                                .string();
    });
    // Stored before the catalog comes up, to test the merge. The empty entry in front is dropped
    // and ImageTargets is not doubled, so two old keys and two new ones make the 4 that are
    // logged.
    eng::Prefs::SetString("CachedAddressableKeys", ",Earlier key,ImageTargets");
    // Works without InitConfig or Ping: with keys in the main catalog neither server is asked for
    // one.
    ASSERT_EQ(InitCatalog(), "success");
    EXPECT_EQ(fcd->catalogSource(), Source::Main);
    EXPECT_EQ(eng::Prefs::GetString("CachedAddressableKeys"), "Earlier key,ImageTargets,Ghost_INFO,trackedcontent.Clock");
    EXPECT_TRUE(log->Contains("[FCD] Cached 4 Addressable keys containing target words"));
    EXPECT_FALSE(log->ContainsSubstring("[FCD] Load content catalog"));

    FlexibleContentDelivery::AddCachedAddressableKey("N CZ");
    // Adding a key that is already in the list changes nothing and logs nothing, which the count
    // of 1 below confirms.
    FlexibleContentDelivery::AddCachedAddressableKey("N CZ");
    EXPECT_EQ(eng::Prefs::GetString("CachedAddressableKeys"), "Earlier key,ImageTargets,Ghost_INFO,trackedcontent.Clock,N CZ");
    EXPECT_EQ(log->Count("[FCD] Added key to cached Addressable keys: N CZ"), 1);
    EXPECT_EQ(FlexibleContentDelivery::CachedAddressableKeys().size(), 5u);
    // Stored on disk, not only in memory.
    EXPECT_EQ(engine->GetPrefs().IsDirty(), false);
}

TEST_F(FlexibleContentDeliveryTest, ExplicitCatalogAddsNoKeysAndALaterKeyIsAppended) {
    ASSERT_EQ(StartUp(), "success");
    // The fallback value comes back, so the preference was never written: bringing up a server's
    // catalog stores no keys.
    EXPECT_EQ(eng::Prefs::GetString("CachedAddressableKeys", "none"), "none");
    FlexibleContentDelivery::AddCachedAddressableKey("LocalContent");
    // Empty entries are kept when one key is added.
    EXPECT_EQ(eng::Prefs::GetString("CachedAddressableKeys"), ",LocalContent");
    // Reading drops the empty entry that the stored text ",LocalContent" still has.
    EXPECT_EQ(FlexibleContentDelivery::CachedAddressableKeys(), std::vector<std::string>{"LocalContent"});
}

}  // namespace
