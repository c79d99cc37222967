// The AR content download of the AR scene against a loopback HTTP server: the space rule, the
// progress events, the content root taken in, and the failures that must not leave the intro
// waiting.

#include "app/content/ContentStreamingManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/GuideApp.h"
#include "app/content/FlexibleContentDelivery.h"
#include "app/screens/UI_IntroErrorBlob.h"
#include "app/foundation/DI.h"
#include "engine/content/BundleWriter.h"
#include "engine/content/ContentSystem.h"
#include "engine/core/FrameRunner.h"
#include "engine/core/SceneManager.h"
#include "engine/native/DiskSpace.h"
#include "engine/native/NativeServices.h"
#include "engine/net/CurlTransport.h"
#include "engine/net/HttpClient.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TestHttpServer.h"

namespace {

// Decimal, like the space rule. With 1024 x 1024 the free space set by SetFreeMegabytes would not
// match the megabytes the manager logs.
constexpr std::uint64_t kMegabyte = 1000000;

TEST(ContentStreamingManagerSpaceRule, DecimalMegabytesTimesTheOvermeasureFactor) {
    struct Case {
        std::uint64_t bytes;
        std::int64_t freeMegabytes;
        bool fits;
    };
    // The size is cut to whole megabytes before the factor is applied. That is why 999999 bytes
    // fit into no free space at all, and why 539999999 bytes count as 539 and not as nearly 540.
    // The need is compared with "not more than", so 10 MB x 1.3 = 13 fits into 13 and fails in 12.
    const Case cases[] = {
        {538000000, 700, true},    // 538 x 1.3 = 699.4
        {539999999, 700, false},   // 539 x 1.3 = 700.7
        {999999, 0, true},         // under one megabyte counts as 0
        {0, 0, true},              // everything cached
        {1000000, 1, false},       // 1.3 > 1
        {10000000, 13, true},      // equality passes
        {10000000, 12, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ContentStreamingManager::FitsIntoFreeSpace(c.bytes, c.freeMegabytes), c.fits)
            << c.bytes << " bytes into " << c.freeMegabytes << " MB";
    }
}

// The smallest description that reads as a ContentInfo: a main asset with the id "ARContent" and
// no image targets.
const char* const kEmptyRoot = R"({"version": 1, "main": "ARContent", "assets": [
    {"id": "ARContent", "type": "ContentInfo", "fields": {"ImageTargets": []}}]})";

// Runs the downloader against a server in the same process. Publish decides what the server
// answers, OpenMain loads that catalog and builds the AR scene, and Download starts the transfer
// and turns frames until it ends. Publish has to come before OpenMain, since the catalog is
// fetched there, and the free space has to be set before the download starts.
class ContentStreamingManagerTest : public test::EngineFixture {
protected:
    void SetUp() override {
        // The handlers run on threads of the server, which is why the counter and the failure
        // switch are atomic. The two texts are plain strings, so Publish may replace them only
        // while no request is open.
        server.Server().Get("/bundles/ar_main.bundle", [this](const httplib::Request&, httplib::Response& res) {
            // Counted before the failure branch, so refused requests are included.
            ++bundleRequests;
            if (failBundle) {
                res.status = 500;
                return;
            }
            res.set_content(bundleBytes, "application/octet-stream");
        });
        server.Server().Get("/catalog.json", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(catalogText, "application/json");
        });
        server.Start();
        auto& platform = engine->GetPlatform();
        platform.persistentDataPath = scratch.path().string();
        engine->GetPrefs().Open(scratch.path() / "prefs.json");
        // Real transfers over loopback, so completion takes an unpredictable number of frames.
        // Tests wait with RunUntil for a condition instead of counting steps.
        engine->System<eng::HttpClient>().SetTransport(std::make_unique<eng::CurlTransport>());
        SetFreeMegabytes(700);
        // Without the registration the root would be reported as an "unknown data asset type",
        // which the first download test rules out.
        guide::RegisterContentTypes();
    }

    // The catalog and the bundle the server answers with: the root description at "ar/root.json",
    // and `padding` bytes more so the download size can be set.
    void Publish(const std::string& rootText, std::uint64_t padding = 0) {
        eng::BundleWriter writer;
        std::string error;
        auto file = scratch.path() / "ar_main.bundle";
        ASSERT_TRUE(writer.Begin(file, error) && writer.AddBytes("ar/root.json", rootText, error)) << error;
        if (padding > 0) {
            // The padding is produced in chunks by the callback, which ignores the offset and
            // writes one constant value, so a large bundle needs no large buffer here.
            ASSERT_TRUE(writer.AddGenerated("ar/padding.bin", padding,
                                            [](std::uint64_t, std::span<std::uint8_t> out) {
                                                std::fill(out.begin(), out.end(), std::uint8_t{7});
                                            },
                                            error))
                << error;
        }
        ASSERT_TRUE(writer.Finish(error)) << error;
        // Read back only after Finish, when the file is complete and the size and hash below
        // belong to the same bytes.
        std::ifstream in(file, std::ios::binary);
        bundleBytes.assign(std::istreambuf_iterator<char>(in), {});
        // The size and the hash come from the writer and so match what the server sends. The entry
        // must equal the name given to AddBytes, and the key must equal the arContentReference set
        // in OpenMain.
        catalogText = R"({"format":1,"bundles":[{"name":"ar_main.bundle","size":)" + std::to_string(writer.Size()) +
                      R"(,"sha256":")" + writer.Sha256Hex() + R"(","loadPath":")" + server.Url("/bundles") +
                      R"("}],"assets":[{"key":"ARContent","type":"ContentInfo","bundle":"ar_main.bundle",)"
                      R"("entry":"ar/root.json"}]})";
    }

    void SetFreeMegabytes(std::uint64_t megabytes) {
        // Replaces the real disk reading, so the space rule gives the same result on any machine.
        engine->System<eng::NativeServices>().SetDisk(std::make_unique<eng::FixedDiskSpace>(megabytes * kMegabyte));
    }

    // The AR scene with its downloader, the catalog loaded as at start-up.
    void OpenMain() {
        auto& content = engine->System<eng::ContentSystem>();
        bool ready = false;
        // The catalog load is started from the completion of the initialization, which fixes their
        // order. An assertion that fails inside the callback leaves only the callback; ready then
        // stays false and the RunUntil below fails the test.
        content.InitializeAsync().OnCompleted([&](const auto&) {
            content.LoadCatalogAsync(server.Url("/catalog.json")).OnCompleted([&](const auto& op) {
                ASSERT_TRUE(op.Succeeded()) << op.Error();
                ready = true;
            });
        });
        ASSERT_TRUE(RunUntil([&] { return ready; }));
        // The builder runs when the scene is loaded and stores the new components in the fixture.
        // After an unload these pointers are stale until OpenMain builds the scene again.
        engine->Scenes().Define("Main", [this](eng::SceneBuilder& s) {
            auto& root = s.Object("AR");
            blob = &root.Add<UI_IntroErrorBlob>();
            DI::AddToRegistry(root.Add<FlexibleContentDelivery>());  // the start scene's, in the app
            manager = &root.Add<ContentStreamingManager>();
            manager->arContentReference = "ARContent";
        });
        engine->Scenes().LoadScene("Main");
        Step();
        ASSERT_TRUE(manager);
        // The listeners are attached after the scene has started and before a test calls
        // StartContentDownloading, so no progress value is missed.
        manager->onARContentDownloadProgress.Add(*manager, [this](float p) { progress.push_back(p); });
        manager->onARContentDownloadFinish.Add(*manager, [this] { ++finished; });
    }

    void Download() {
        manager->InitContent();
        manager->StartContentDownloading();
        // Ends on success or on the logged failure. Both signs outlive a run, so a test that
        // downloads again must first reset finished and clear the log, or this returns at once.
        RunUntil([&] { return finished > 0 || log->ContainsSubstring("download failed"); }, 600);
        // A few frames more, so that a second finish event would be counted and late log lines are
        // in.
        Step(5);
    }

    // Runs frames until done() holds, and asks once more after the loop so that a condition met on
    // the last frame still counts. With a predicate that is always false it is a plain wait for
    // maxFrames frames.
    template <class Pred>
    bool RunUntil(Pred done, int maxFrames = 600) {
        eng::FrameRunner runner(*engine, {});
        for (int i = 0; i < maxFrames && !done(); ++i) runner.RunFrame();
        return done();
    }

    bool ErrorShown(const std::string& type) {
        // The blob of this scene has no intro to show on; it names the error it was asked for.
        return log->ContainsSubstring("error " + type + " not shown");
    }

    museum_test::ScratchDir scratch;
    test::TestHttpServer server;
    std::string bundleBytes;
    std::string catalogText;
    std::atomic<int> bundleRequests{0};
    std::atomic<bool> failBundle{false};
    ContentStreamingManager* manager = nullptr;
    UI_IntroErrorBlob* blob = nullptr;
    std::vector<float> progress;
    int finished = 0;
};

TEST_F(ContentStreamingManagerTest, DownloadsTheRootReportsProgressAndTakesTheDescriptionIn) {
    Publish(kEmptyRoot);
    OpenMain();
    Download();
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(manager->ContentDownloaded);
    ASSERT_FALSE(progress.empty());
    EXPECT_FLOAT_EQ(progress.back(), 1.0f);
    // The values have to stay within 0 and 1, but they need not rise steadily; only the last one
    // is pinned to 1.
    for (float p : progress) EXPECT_TRUE(p >= 0.0f && p <= 1.0f) << p;
    EXPECT_TRUE(log->Contains(eng::LogLevel::Info,
                              "Checking available space. Space available: 700 MB, download size: 0 MB, "
                              "overmeasure factor: 1.3"));
    EXPECT_TRUE(log->ContainsSubstring("[ContentStreamingManager] Download: 100%"));
    EXPECT_TRUE(log->ContainsSubstring("[ContentStreamingManager] Successfully downloaded"));
    // The app's content types are registered at start-up: the root is a ContentInfo.
    EXPECT_FALSE(log->ContainsSubstring("unknown data asset type"));
    ASSERT_NE(manager->CurrentInfo(), nullptr);
    EXPECT_TRUE(manager->CurrentInfo()->ImageTargets.empty());
    EXPECT_TRUE(manager->ContentLibrary().Find("ARContent"));

    // Leaving the AR scene gives the content back, so the map mode can clear its bundles.
    auto& content = engine->System<eng::ContentSystem>();
    // The manager holds one reference while its scene is loaded. The count has to fall to 0 after
    // the unload, or the bundles would still be in use.
    EXPECT_EQ(content.ReferenceCount("ARContent"), 1);
    engine->Scenes().UnloadSceneAsync("Main");
    // The unload is asynchronous and needs frames to run through.
    RunUntil([] { return false; }, 5);
    EXPECT_EQ(content.ReferenceCount("ARContent"), 0);
}

TEST_F(ContentStreamingManagerTest, TooLittleSpaceShowsTheSpaceErrorAndFetchesNothing) {
    Publish(kEmptyRoot, 1200000);  // 1 MB of download, 1.3 MB needed
    SetFreeMegabytes(1);
    OpenMain();
    // Download is not used here, because neither a finish event nor a "download failed" line ends
    // this case. A fixed 30 frames gives an unwanted request time to appear.
    manager->StartContentDownloading();
    RunUntil([] { return false; }, 30);
    EXPECT_TRUE(log->ContainsSubstring("download size: 1 MB"));
    EXPECT_TRUE(ErrorShown("NotEnoughSpace"));
    EXPECT_EQ(bundleRequests, 0);
    EXPECT_TRUE(progress.empty());
    EXPECT_FALSE(manager->ContentDownloaded);
}

TEST_F(ContentStreamingManagerTest, CachedContentCountsAsNothingToDownload) {
    Publish(kEmptyRoot, 1200000);
    OpenMain();
    Download();
    ASSERT_EQ(finished, 1);
    // A later AR start with no space left: the bundles are cached, so it starts and finishes.
    engine->Scenes().UnloadSceneAsync("Main");
    RunUntil([] { return false; }, 5);
    // Cleared so that the check in OpenMain proves that a new manager was made and not that the
    // old pointer is still set.
    manager = nullptr;
    // Has to be zero again, because Download stops waiting as soon as it is above zero.
    finished = 0;
    progress.clear();
    // With nothing free, only a download size of 0 MB can pass: the 1.2 MB bundle would need 1.3
    // MB if it were not cached.
    SetFreeMegabytes(0);
    log->Clear();
    OpenMain();
    Download();
    EXPECT_TRUE(log->ContainsSubstring("download size: 0 MB"));
    EXPECT_EQ(finished, 1);
    // One request over both starts: the second was served from the cache.
    EXPECT_EQ(bundleRequests, 1);
    // The progress event is sent even if nothing has to be fetched, so a listener still sees 1.0
    // before it goes on.
    ASSERT_FALSE(progress.empty());
    EXPECT_FLOAT_EQ(progress.back(), 1.0f);
}

TEST_F(ContentStreamingManagerTest, FailuresShowTheNoInternetPageAndNeverFinish) {
    struct Case {
        const char* what;
        std::string root;
        bool failBundle;
    };
    // The first case fails in the transfer, the second after it: the bundle arrives with the right
    // size and hash, but the JSON inside is cut off. Both have to end on the same error page.
    const Case cases[] = {
        {"the server answers 500", kEmptyRoot, true},
        {"the description does not read", R"({"version": 1, "assets": [)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Publish(c.root);
        failBundle = c.failBundle;
        // Needed for the wait as well as for the checks, since Download takes a "download failed"
        // line as its end.
        log->Clear();
        OpenMain();
        Download();
        EXPECT_TRUE(log->Contains(eng::LogLevel::Error, "download failed"));
        EXPECT_TRUE(ErrorShown("NoInternet"));
        EXPECT_EQ(finished, 0);
        EXPECT_FALSE(manager->ContentDownloaded);
        // Only a failed transfer must stay below 1.0. In the other case the bundle itself arrives,
        // so its progress is left unchecked.
        if (c.failBundle) {
            for (float p : progress) EXPECT_LT(p, 1.0f) << "1.0 only on success";
        }
        engine->Scenes().UnloadSceneAsync("Main");
        RunUntil([] { return false; }, 5);
        progress.clear();
    }
}

TEST_F(ContentStreamingManagerTest, EmptyKeyFailsAtOnce) {
    Publish(kEmptyRoot);
    OpenMain();
    bool failed = false;
    // The result is an optional operation. An empty key gives none and calls the failure callback
    // inside the call, so a caller must not wait for frames or use the result unasked.
    auto op = manager->HandleDownload("", "TextAsset", {}, [&] { failed = true; }, {});
    EXPECT_FALSE(op.has_value());
    EXPECT_TRUE(failed);
    EXPECT_TRUE(log->Contains(eng::LogLevel::Info, "Reference null => fail"));
    EXPECT_EQ(bundleRequests, 0);
}

TEST_F(ContentStreamingManagerTest, SelectingTheSameFaceFilterTwiceCountsOnce) {
    Publish(kEmptyRoot);
    OpenMain();
    int changes = 0;
    manager->OnFaceFilterChanged = [&] { ++changes; };
    manager->faceFilters = {FaceFilter("WatchmanHat", "", "")};
    manager->SetFaceTrackingID("WatchmanHat", true);
    // Repeats the active selection. It must neither notify again nor write the log line a second
    // time.
    manager->SetFaceTrackingID("WatchmanHat", true);
    EXPECT_EQ(changes, 1);
    int lines = 0;
    // Adds the comparison as 0 or 1, which counts lines equal to the whole text and not those that
    // merely contain it.
    for (const auto& text : log->Texts()) lines += text == "Current tracking id: WatchmanHat";
    EXPECT_EQ(lines, 1);
    ASSERT_NE(manager->CurrentFaceFilter(), nullptr);
    EXPECT_EQ(manager->CurrentFaceFilter()->Name, "WatchmanHat");
    // InitContent also drops the selected face filter, so a new start does not inherit the one
    // from before.
    manager->InitContent();
    EXPECT_EQ(ContentStreamingManager::CurrentFaceFilterName(), "");
    EXPECT_EQ(manager->CurrentFaceFilter(), nullptr);
}

}  // namespace
