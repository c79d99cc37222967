// The fixed cloud catalog against a real museum-server in the cloud role over TLS (its
// content-delivery host reached on loopback): the catalog URL and its settings, downloads that
// fail at once before the catalog loaded without asking the server, downloads of each kind
// afterwards, a catalog that is missing, and the test downloader placing its copy into the scene.

#include "app/content/AddressablesDownloadAPI.h"
#include "app/content/AddressablesKeys.h"
#include "app/content/SimpleDownloader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/BundleAsset.h"
#include "engine/content/ContentSystem.h"
#include "engine/content/Sha256.h"
#include "engine/core/FrameRunner.h"
#include "engine/core/PreferenceStore.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/image/ImageCodec.h"
#include "engine/net/CurlTransport.h"
#include "engine/net/HttpClient.h"
#include "tests/host/museum_server/HttpHelpers.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/SuiteSetup.h"

namespace {

// Exercises the address settings, the download calls and a scene component against one server
// process shared by the suite. SetUpShared packs three assets into a bundle and lays it and a
// catalog where the server finds them for one bucket; each fixture test then gets a new engine
// whose transport sends the project's host name to the loopback port. AddressablesKeys is static
// state, so it is configured before a fixture test and reset after it. The tests start operations,
// run frames until they are done, and compare error texts, reference counts and the requests the
// server recorded.
const char* const kAddrProject = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
const char* const kAddrBucket = "5e6f7a8b-9c0d-4e1f-a2b3-c4d5e6f7a8b9";
const char* const kAddrOtherBucket = "ffffffff-0000-4000-8000-000000000000";  // the server has nothing there
const char* const kAddrHost = ".cdn.test";

std::string AddrPictureBytes() {
    eng::Image image(2, 3, eng::PixelFormat::Rgba32);
    // Two by three pixels at four bytes each make 24 bytes, with values 40 to 63. Width and height
    // differ, so a swapped pair would be noticed.
    for (std::size_t i = 0; i < image.Pixels().size(); ++i) image.Pixels()[i] = static_cast<std::uint8_t>(40 + i);
    auto png = eng::ImageCodec::EncodePng(image);
    return std::string(png.begin(), png.end());
}

class AddressablesDownloadTest : public test::EngineFixture {
protected:
    // SetUpShared goes through suite.Run, and SetUp asks suite.Check before it touches the shared
    // server, because a failed ASSERT leaves SetUpShared halfway, possibly with no server started.
    static void SetUpTestSuite() { suite.Run(SetUpShared); }
    static void SetUpShared() {
        scratch = std::make_unique<museum_test::ScratchDir>();
        auto cert = museum_test::RunTool({"make-cert", "--out", (*scratch / "tls").string(), "127.0.0.1", "*.cdn.test"});
        ASSERT_EQ(cert.exitCode, 0) << cert.output;
        scratch->Write("db/poi_content.json", "[]");
        scratch->Write("key.txt", "addressables-test-key");
        scratch->Write("src/notes.txt", "Opening hours: 9 to 17");
        scratch->Write("src/picture.png", AddrPictureBytes());
        scratch->Write("src/cube.json", R"({"version":1,"root":{"name":"DownloadedCube","children":[{"name":"Face"}]}})");
        const std::string tar = (*scratch / "test.tar").string();
        auto packed = test::RunProgram(
            "tar", {"--format=ustar", "-cf", tar, "-C", (*scratch / "src").string(), "notes.txt", "picture.png", "cube.json"},
            30);
        ASSERT_EQ(packed.exitCode, 0) << packed.output;
        std::ifstream in(tar, std::ios::binary);
        const std::string bundle((std::istreambuf_iterator<char>(in)), {});
        // Same form as the catalog URL that AddressablesKeys::request builds, but ending at path=
        // so that the bundle's name can complete it. The bucket and the badge latest return in the
        // folder the files are served from.
        const std::string root = std::string("https://") + kAddrProject + kAddrHost +
                                 "/client_api/v1/environments/production/buckets/" + kAddrBucket +
                                 "/release_by_badge/latest/entry_by_path/content/?path=";
        auto asset = [](const std::string& key, const std::string& type, const std::string& entry) {
            return R"({"key":")" + key + R"(","type":")" + type + R"(","bundle":"test.bundle","entry":")" + entry + R"("})";
        };
        const std::string catalog = R"({"format":1,"bundles":[{"name":"test.bundle","size":)" +
                                    std::to_string(bundle.size()) + R"(,"sha256":")" + eng::Sha256::Hex(bundle) +
                                    R"(","loadPath":")" + root + R"("}],"assets":[)" +
                                    asset("notes", "TextAsset", "notes.txt") + "," +
                                    asset("picture", "Texture2D", "picture.png") + "," +
                                    asset(SimpleDownloader::kDefaultKey, "Prefab", "cube.json") + "]}";
        const std::string served = std::string("cloud/data/cdn/") + kAddrBucket + "/latest/";
        scratch->Write(served + "catalog_version.json", catalog);
        scratch->Write(served + "test.bundle", bundle);
        std::vector<std::string> args = {"--role", "cloud", "--tls-cert", (*scratch / "tls/cert.pem").string(),
                                         "--tls-key", (*scratch / "tls/key.pem").string(), "--db",
                                         (*scratch / "cloud.db").string(), "--import-dir", (*scratch / "db").string(),
                                         "--data", (*scratch / "cloud/data").string(), "--api-key-file",
                                         (*scratch / "key.txt").string(), "--test-hooks"};
        cloud = std::make_unique<museum_test::ServerProcess>(scratch->path(), args);
        std::string error;
        ASSERT_TRUE(cloud->Start(error)) << error;
    }
    static void TearDownTestSuite() {
        // The server is stopped before the folder holding its database and data is deleted.
        cloud.reset();
        scratch.reset();
        AddressablesKeys::Reset();
    }

    void SetUp() override {
        if (!suite.Check()) return;
        std::string error;
        ASSERT_TRUE(AddressablesKeys::Configure(kAddrProject, kAddrBucket, kAddrHost, error)) << error;
        // The server outlives the single test, so its request list is emptied to let each test
        // count from zero.
        ClearRequests();
        // The old engine goes first: the assignment alone would construct the new one while the
        // old still exists, and the tests reach systems through static calls such as
        // ContentSystem::Get.
        engine.reset();
        engine = std::make_unique<eng::Engine>();
        runDir = std::make_unique<museum_test::ScratchDir>();
        engine->GetPlatform().persistentDataPath = runDir->path().string();
        // A new preference file per test keeps CachedAddressableKeys empty at the start, which the
        // exact comparisons of that list rely on.
        engine->GetPrefs().Open(runDir->path() / "prefs.json");
        eng::CurlTransportSettings curl;
        // The catalog URL is https without a port, so the route is keyed on 443; it leads to the
        // port the server process reports, which is not fixed in advance here.
        curl.hostRoutes = {{std::string(kAddrProject) + kAddrHost + ":443", "127.0.0.1:" + std::to_string(cloud->port())}};
        curl.caFile = (*scratch / "tls/cert.pem").string();
        engine->System<eng::HttpClient>().SetTransport(std::make_unique<eng::CurlTransport>(curl));
        eng::ContentSettings settings;
        settings.catalogTimeoutSeconds = 5;
        engine->System<eng::ContentSystem>().SetSettings(settings);
        engine->Scenes().Define("Main", [](eng::SceneBuilder&) {});
        scene = &engine->Scenes().LoadScene("Main");
    }
    void TearDown() override {
        // The engine goes while runDir, a member, still exists, so the folder of its preference
        // file outlasts it. The static keys are reset so that later tests see the defaults.
        engine.reset();
        AddressablesKeys::Reset();
    }

    // Returns whether the operation ended, not whether it succeeded; callers check Succeeded or
    // Status as well. An operation that is already done costs no frame, and false means maxFrames
    // ran out.
    template <class Op>
    bool RunUntilDone(const Op& op, int maxFrames = 1200) {
        eng::FrameRunner runner(*engine, {});
        for (int i = 0; i < maxFrames && !op.IsDone(); ++i) runner.RunFrame();
        return op.IsDone();
    }
    void Initialize() {
        auto op = AddressablesDownloadAPI::Initialize();
        ASSERT_TRUE(RunUntilDone(op));
        ASSERT_TRUE(op.Succeeded()) << op.Error();
        ASSERT_TRUE(AddressablesDownloadAPI::addressesLoaded());
    }
    // Talks to the server past the engine's transport, so clearing and reading the request list
    // does not depend on the engine; SetUp uses it before the new engine exists.
    static std::unique_ptr<httplib::ClientImpl> Control() {
        return std::unique_ptr<httplib::ClientImpl>(
            museum_test::TlsClient("127.0.0.1", cloud->port(), (*scratch / "tls/cert.pem").string()));
    }
    static void ClearRequests() { Control()->Delete("/_test/requests"); }
    // The content-delivery requests the server has seen.
    static int ContentRequests() {
        auto result = Control()->Get("/_test/requests");
        // A request that gets no answer gives -1, which no expected count equals, so it cannot
        // pass for zero requests. Control calls go to /_test/ and fall outside the /client_api/
        // filter.
        if (!result) return -1;
        int count = 0;
        for (const auto& r : nlohmann::json::parse(result->body))
            if (r["path"].get<std::string>().starts_with("/client_api/")) ++count;
        return count;
    }

    static inline std::unique_ptr<museum_test::ScratchDir> scratch;
    static inline std::unique_ptr<museum_test::ServerProcess> cloud;
    static inline test::SuiteSetup suite;
    std::unique_ptr<museum_test::ScratchDir> runDir;
    eng::Scene* scene = nullptr;
};

TEST(AddressablesKeysTest, TheCatalogUrlIsBuiltFromTheSettings) {
    AddressablesKeys::Reset();
    EXPECT_TRUE(AddressablesKeys::IsCanonicalGuid(AddressablesKeys::projectID()));
    EXPECT_TRUE(AddressablesKeys::IsCanonicalGuid(AddressablesKeys::bucketID()));
    EXPECT_EQ(AddressablesKeys::request(),
              std::string("https://") + AddressablesKeys::kDefaultProjectID +
                  ".cdn.test/client_api/v1/environments/production/buckets/" + AddressablesKeys::kDefaultBucketID +
                  "/release_by_badge/latest/entry_by_path/content/?path=catalog_version.json");
    std::string error;
    ASSERT_TRUE(AddressablesKeys::Configure("ABCDEF01-2345-6789-abcd-ef0123456789", kAddrBucket, ".cdn.example.org", error));
    EXPECT_EQ(AddressablesKeys::request(),
              std::string("https://ABCDEF01-2345-6789-abcd-ef0123456789.cdn.example.org/client_api/v1/environments/"
                          "production/buckets/") +
                  kAddrBucket + "/release_by_badge/latest/entry_by_path/content/?path=catalog_version.json");
    AddressablesKeys::Reset();
}

TEST(AddressablesKeysTest, MalformedSettingsAreRefusedAndTheOldOnesStay) {
    struct Case {
        std::string project, bucket, host, reason;
    };
    const std::string good = kAddrProject;
    // Each row spoils one setting, and the reason names which. The row in braces is 36 characters
    // long like a proper id, so a check of length alone would let it through.
    const std::vector<Case> cases = {
        {"0a1b2c3d4e5f4a6b8c7d9e0f1a2b3c4d", good, ".cdn.test", "project id"},     // no dashes
        {"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4", good, ".cdn.test", "project id"},  // 35 characters
        {"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4g", good, ".cdn.test", "project id"}, // not hexadecimal
        {"{0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c}", good, ".cdn.test", "project id"}, // braces
        {"evil.example/x?", good, ".cdn.test", "project id"},
        {good, "../../other-bucket", ".cdn.test", "bucket id"},
        {good, "", ".cdn.test", "bucket id"},
        {good, good, "cdn.test", "host"},            // no leading dot
        {good, good, ".cdn.test/path", "host"},
        {good, good, ".cdn..test", "host"},
        {good, good, ".cdn.test:444", "host"},
        {good, good, ".", "host"},
        {good, good, ".-cdn.test", "host"},
        {good, good, "." + std::string(64, 'a') + ".test", "host"},  // a label over 63
    };
    AddressablesKeys::Reset();
    // The URL contains all three settings, so comparing it whole shows that a refused call left
    // none of them changed.
    const std::string before = AddressablesKeys::request();
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(AddressablesKeys::Configure(c.project, c.bucket, c.host, error)) << c.project << " " << c.bucket << " " << c.host;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(AddressablesKeys::request(), before);
    }
}

TEST_F(AddressablesDownloadTest, DownloadsBeforeTheCatalogLoadedFailAtOnceWithoutARequest) {
    struct Case {
        eng::AssetOperation (*download)(const std::string&);
        std::string error;
    };
    // Before the catalog is there, DownloadContent reports that it is not loaded, while the other
    // two report not implemented; both of those work once Initialize has succeeded, as the next
    // test shows.
    const std::vector<Case> cases = {
        {&AddressablesDownloadAPI::DownloadContent, AddressablesDownloadAPI::kNotLoaded},
        {&AddressablesDownloadAPI::DownloadJSON, AddressablesDownloadAPI::kNotImplemented},
        {&AddressablesDownloadAPI::DownloadImage, AddressablesDownloadAPI::kNotImplemented},
    };
    EXPECT_FALSE(AddressablesDownloadAPI::addressesLoaded());
    // Also while Initialize is still on its way.
    auto init = AddressablesDownloadAPI::Initialize();
    // No frame runs between Initialize and these calls; each operation must come back already
    // failed, with no waiting.
    for (const auto& c : cases) {
        auto op = c.download("notes");
        EXPECT_TRUE(op.IsDone());
        EXPECT_EQ(op.Status(), eng::OperationStatus::Failed);
        EXPECT_EQ(op.Error(), c.error);
    }
    EXPECT_NE(std::string(AddressablesDownloadAPI::kNotImplemented).find("not implemented"), std::string::npos);
    ASSERT_TRUE(RunUntilDone(init));
    ASSERT_TRUE(init.Succeeded()) << init.Error();
    // The catalog alone was asked for; no bundle.
    EXPECT_EQ(ContentRequests(), 1);
    EXPECT_TRUE(eng::Prefs::GetString("CachedAddressableKeys", "").empty());
}

TEST_F(AddressablesDownloadTest, AfterInitializeEachKindLoadsAndAWrongKindOrKeyFails) {
    Initialize();
    auto text = AddressablesDownloadAPI::DownloadJSON("notes");
    ASSERT_TRUE(RunUntilDone(text));
    ASSERT_TRUE(text.Succeeded()) << text.Error();
    ASSERT_NE(text.Result()->asset->As<eng::TextAsset>(), nullptr);
    EXPECT_EQ(text.Result()->asset->As<eng::TextAsset>()->text, "Opening hours: 9 to 17");

    auto picture = AddressablesDownloadAPI::DownloadImage("picture");
    ASSERT_TRUE(RunUntilDone(picture));
    ASSERT_TRUE(picture.Succeeded()) << picture.Error();
    const auto* image = picture.Result()->asset->As<eng::Image>();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Width(), 2);
    EXPECT_EQ(image->Height(), 3);

    // Loaded keys are recorded as on the device (appended to the empty list, as the list is kept).
    EXPECT_EQ(eng::Prefs::GetString("CachedAddressableKeys", ""), ",notes,picture");

    struct Case {
        eng::AssetOperation (*download)(const std::string&);
        std::string key, error;
    };
    // The first three keys exist but hold another kind, and their errors name the kind found; the
    // last is in no catalog.
    const std::vector<Case> failing = {
        {&AddressablesDownloadAPI::DownloadJSON, "picture", "\"picture\" is a Texture2D, not a text asset"},
        {&AddressablesDownloadAPI::DownloadImage, "notes", "\"notes\" is a TextAsset, not a picture"},
        {&AddressablesDownloadAPI::DownloadContent, "notes", "\"notes\" is a TextAsset, not a scene object's description"},
        {&AddressablesDownloadAPI::DownloadJSON, "no-such-key", "no loaded catalog lists the key \"no-such-key\""},
    };
    auto& content = eng::ContentSystem::Get();
    for (const auto& c : failing) {
        // Compared before and after rather than with zero, as text and picture from above are
        // still in scope and their keys were loaded already. At the check op is also in scope, so
        // the give-back cannot come from its destruction.
        const int held = content.ReferenceCount(c.key);
        auto op = c.download(c.key);
        ASSERT_TRUE(RunUntilDone(op));
        EXPECT_EQ(op.Status(), eng::OperationStatus::Failed) << c.key;
        EXPECT_EQ(op.Error(), c.error);
        // A load of the wrong kind is given back.
        EXPECT_EQ(content.ReferenceCount(c.key), held) << c.key;
    }
}

TEST_F(AddressablesDownloadTest, AMissingCatalogLeavesTheAddressesUnloaded) {
    std::string error;
    // The id is well formed, so Configure takes it and the failure comes from the server. It
    // replaces the bucket from SetUp and must do so before Initialize asks for the catalog.
    ASSERT_TRUE(AddressablesKeys::Configure(kAddrProject, kAddrOtherBucket, kAddrHost, error)) << error;
    auto op = AddressablesDownloadAPI::Initialize();
    ASSERT_TRUE(RunUntilDone(op));
    EXPECT_EQ(op.Status(), eng::OperationStatus::Failed);
    // The server was reached and had no such catalog.
    EXPECT_NE(op.Error().find("404"), std::string::npos) << op.Error();
    EXPECT_EQ(ContentRequests(), 1);
    EXPECT_FALSE(AddressablesDownloadAPI::addressesLoaded());
    EXPECT_TRUE(log->ContainsSubstring("[Addressables] The content catalog https://"));
    auto text = AddressablesDownloadAPI::DownloadJSON("notes");
    EXPECT_TRUE(text.IsDone());
    EXPECT_FALSE(text.Succeeded());
}

TEST_F(AddressablesDownloadTest, TheTestDownloaderPlacesACopyOfItsKeyIntoTheScene) {
    struct Case {
        std::string key;
        bool placed;
    };
    // The default key is a prefab, notes is listed but is a text asset, and missing is in no
    // catalog.
    const std::vector<Case> cases = {{SimpleDownloader::kDefaultKey, true}, {"notes", false}, {"missing", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        auto& holder = scene->CreateRoot("Downloader " + c.key);
        auto& downloader = holder.Add<SimpleDownloader>();
        // The key is set after Add but before the first frame. The test does not call Initialize
        // itself: running frames is all it does to bring the catalog in.
        downloader.key = c.key;
        eng::FrameRunner runner(*engine, {});
        // The loop ends on a placed object, on the failure line for this very key, or after 1200
        // frames. The log is not cleared between cases, so the key in the message keeps an earlier
        // failure from ending a later case.
        for (int i = 0; i < 1200 && !downloader.Spawned() && !log->ContainsSubstring(c.key + " did not download"); ++i)
            runner.RunFrame();
        if (c.placed) {
            ASSERT_NE(downloader.Spawned(), nullptr);
            EXPECT_EQ(downloader.Spawned()->Name(), "DownloadedCube");
            EXPECT_EQ(downloader.Spawned()->GetScene(), scene);
            // cube.json has one child, Face, under its root DownloadedCube, so the copy must have
            // brought the hierarchy along.
            EXPECT_EQ(downloader.Spawned()->ChildCount(), 1u);
            EXPECT_TRUE(log->ContainsSubstring("[SimpleDownloader] Placed DownloadedCube into the scene"));
        } else {
            EXPECT_EQ(downloader.Spawned(), nullptr);
            EXPECT_TRUE(log->ContainsSubstring("[SimpleDownloader] " + c.key + " did not download"));
        }
    }
}

}  // namespace
