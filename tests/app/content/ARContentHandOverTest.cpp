// The AR content from the download to the first placed exhibit, in the app's own "Main" scene:
// the downloaded root and the templates and pictures it names are read from the bundle, its
// targets go to the content manager, the AR manager registers them again when AR starts, and the
// content placed on a recognised image is counted.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/ar/ARContentManager.h"
#include "app/ar/ARManager.h"
#include "app/content/ContentStreamingManager.h"
#include "app/content/FlexibleContentDelivery.h"
#include "app/foundation/DI.h"
#include "app/scenes/AppScenes.h"
#include "app/scenes/SceneKit.h"
#include "app/screens/UI_App.h"
#include "app/screens/UI_IntroErrorBlob.h"
#include "engine/content/BundleWriter.h"
#include "engine/content/ContentSystem.h"
#include "engine/core/FrameRunner.h"
#include "engine/core/SceneManager.h"
#include "engine/image/ImageCodec.h"
#include "engine/native/DiskSpace.h"
#include "engine/native/NativeServices.h"
#include "engine/net/CurlTransport.h"
#include "engine/net/HttpClient.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/xr/ScriptedImageTracker.h"
#include "engine/xr/XrSystem.h"
#include "tests/engine/xr/XrFixture.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TestHttpServer.h"

namespace {

// The three targets cover three outcomes. The clock has a good picture, torn has a file that
// cannot be decoded, and gone names a picture that Publish puts in neither the bundle nor the
// catalog. All of them name the same content template, so only the picture makes the difference.
const char* const kRoot = R"({"version": 1, "main": "ARContent", "assets": [
    {"id": "ARContent", "type": "ContentInfo", "fields": {"ImageTargets": [{"asset": "clock"}, {"asset": "torn"}, {"asset": "gone"}]}},
    {"id": "clock", "type": "ImageTargetInfo", "fields": {"texture": {"resource": "targets/clock.png"}, "id": "clock",
        "width": 0.5, "content": {"template": "exhibits/Clock"}, "outOfSightAction": "KeepTracking"}},
    {"id": "torn", "type": "ImageTargetInfo", "fields": {"texture": {"resource": "targets/torn.png"}, "id": "torn",
        "width": 0.5, "content": {"template": "exhibits/Clock"}}},
    {"id": "gone", "type": "ImageTargetInfo", "fields": {"texture": {"resource": "targets/gone.png"}, "id": "gone",
        "width": 0.5, "content": {"template": "exhibits/Clock"}}}]})";

// The dial comes from a second template, so the download has to follow references inside templates
// as well. ClockHands is a component type the loader does not know: it must be left out with one
// log line while the rest of the object is still built.
const char* const kClock = R"({"version": 1, "root": {"name": "Clock", "components": [
    {"id": "bounds", "type": "BoxCollider", "fields": {"size": [0.5, 0.5, 0.1]}},
    {"type": "TrackedObject", "fields": {"boundsCollider": {"component": "bounds"}, "rendererBase": {"object": "dial"}}},
    {"type": "ClockHands"}],
    "children": [{"id": "dial", "name": "Dial", "template": "exhibits/Dial"}]}})";

// Face exists only in this template, so finding it under a placed clock shows that the nested
// template was really built.
const char* const kDial = R"({"version": 1, "root": {"name": "Dial", "children": [{"name": "Face"}]}})";

// The cast keeps the low eight bits of i * 7, which gives a repeating pattern instead of a blank
// picture. The bytes are copied by iterator, so zero bytes inside the PNG do not cut the string
// short.
std::string Png(int width, int height) {
    eng::Image image(width, height, eng::PixelFormat::Rgba32);
    for (std::size_t i = 0; i < image.Pixels().size(); ++i) image.Pixels()[i] = static_cast<std::uint8_t>(i * 7);
    auto bytes = eng::ImageCodec::EncodePng(image);
    return std::string(bytes.begin(), bytes.end());
}

// SetUp serves a catalog and one bundle from a local HTTP server, OpenMain loads the catalog and
// the scenes, and Download lets the app's own streaming fetch the content. The tests call OpenMain
// and Download in that order, because the download needs the pointers and the finish listener that
// OpenMain sets up.
class ARContentHandOverTest : public test::EngineFixture {
protected:
    void SetUp() override {
        // The handlers read bundleBytes and catalogText when a request arrives, so they can be
        // registered before Publish has filled either of them.
        server.Server().Get("/bundles/ar_main.bundle", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(bundleBytes, "application/octet-stream");
        });
        server.Server().Get("/catalog.json", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(catalogText, "application/json");
        });
        // Started before Publish, which writes the server's address into the catalog as the
        // bundle's load path.
        server.Start();
        engine->GetPlatform().persistentDataPath = scratch.path().string();
        engine->GetPrefs().Open(scratch.path() / "prefs.json");
        engine->System<eng::HttpClient>().SetTransport(std::make_unique<eng::CurlTransport>());
        // A fixed figure keeps the result from depending on how full the disk of the test machine
        // is.
        engine->System<eng::NativeServices>().SetDisk(std::make_unique<eng::FixedDiskSpace>(700000000));
        eng::XrSystem::Get().SetFeed(feed);
        eng::XrSystem::Get().SetImageTracker(tracker);
        Publish();
    }

    void Publish() {
        struct Entry {
            const char* key;
            const char* type;
            const char* entry;
            std::string bytes;
        };
        // One list feeds both the bundle and the catalog, so the two cannot disagree. The entry
        // for torn.png is there but holds text, so it fails at decoding, while gone.png is not
        // listed at all and already fails at the catalog lookup.
        const std::vector<Entry> entries = {
            {"ARContent", "ContentInfo", "ar/ARContent.json", kRoot},
            {"exhibits/Clock", "GameObject", "ar/exhibits/Clock.json", kClock},
            {"exhibits/Dial", "GameObject", "ar/exhibits/Dial.json", kDial},
            {"targets/clock.png", "Texture2D", "ar/targets/clock.png", Png(64, 48)},
            {"targets/torn.png", "Texture2D", "ar/targets/torn.png", "\\x89PNG not really"},
        };
        eng::BundleWriter writer;
        std::string error;
        auto file = scratch.path() / "ar_main.bundle";
        ASSERT_TRUE(writer.Begin(file, error)) << error;
        for (const auto& e : entries) ASSERT_TRUE(writer.AddBytes(e.entry, e.bytes, error)) << error;
        ASSERT_TRUE(writer.Finish(error)) << error;
        std::ifstream in(file, std::ios::binary);
        bundleBytes.assign(std::istreambuf_iterator<char>(in), {});
        // The size and the hash describe the finished bundle, so this has to come after Finish.
        catalogText = R"({"format":1,"bundles":[{"name":"ar_main.bundle","size":)" + std::to_string(writer.Size()) +
                      R"(,"sha256":")" + writer.Sha256Hex() + R"(","loadPath":")" + server.Url("/bundles") +
                      R"("}],"assets":[)";
        // The comma goes in front of each entry but the first, since JSON allows none after the
        // last.
        for (std::size_t i = 0; i < entries.size(); ++i)
            catalogText += std::string(i ? "," : "") + R"({"key":")" + entries[i].key + R"(","type":")" +
                           entries[i].type + R"(","bundle":"ar_main.bundle","entry":")" + entries[i].entry + R"("})";
        catalogText += "]}";
    }

    // The start scene's services, then the app's "Main" scene, the catalog loaded as at start-up.
    void OpenMain() {
        auto& content = engine->System<eng::ContentSystem>();
        bool ready = false;
        // The catalog is requested only once initialising has completed. A failed assertion in the
        // inner callback leaves just that callback, so ready stays false and the RunUntil below
        // fails the test.
        content.InitializeAsync().OnCompleted([&](const auto&) {
            content.LoadCatalogAsync(server.Url("/catalog.json")).OnCompleted([&](const auto& op) {
                ASSERT_TRUE(op.Succeeded()) << op.Error();
                ready = true;
            });
        });
        ASSERT_TRUE(RunUntil([&] { return ready; }));
        AppScenes::Register(engine->Scenes());
        engine->Scenes().Define("Services", [](eng::SceneBuilder& s) {
            auto& root = s.Object("Services");
            root.Add<UI_IntroErrorBlob>();
            DI::AddToRegistry(root.Add<FlexibleContentDelivery>());
            auto& canvas = root.CreateChild("Canvas");
            canvas.Add<eng::Canvas>();
            canvas.Add<eng::RectTransform>();
            auto& page = SceneKit::AddPage(canvas, "App");
            page.GetSceneObject().Add<UI_App>().Page = &page;
        });
        // Services is loaded first, so the content delivery is already in the registry and UI_App
        // exists when Main is built.
        engine->Scenes().LoadScene("Services");
        engine->Scenes().LoadScene(AppScenes::kMain);
        Step();
        main = engine->Scenes().GetSceneByName(AppScenes::kMain);
        ASSERT_NE(main, nullptr);
        streaming = main->Find("AR")->GetComponent<ContentStreamingManager>();
        placer = main->Find("AR")->GetComponentInChildren<ARContentManager>(true);
        ar = ARManager::Instance.Get();
        ASSERT_TRUE(streaming && placer && ar);
        // The count is taken inside the event. Read later, it could not tell whether the targets
        // were handed over before the finish or only after it.
        streaming->onARContentDownloadFinish.Add(*streaming, [this] {
            ++finished;
            targetsAtFinish = placer->currentImageTargets.Count();
        });
    }

    void Download() {
        streaming->InitContent();
        streaming->StartContentDownloading();
        // A failure in the log ends the wait too, instead of running through all the frames.
        // Returning from here is therefore no proof of success, which is why the first test checks
        // finished afterwards.
        ASSERT_TRUE(RunUntil([&] { return finished > 0 || log->ContainsSubstring("download failed"); }));
    }

    template <class Pred>
    bool RunUntil(Pred done, int maxFrames = 600) {
        // The condition is checked before each frame and once more at the end, so one that already
        // holds runs no frame, and one met in the very last frame still counts.
        eng::FrameRunner runner(*engine, {});
        for (int i = 0; i < maxFrames && !done(); ++i) runner.RunFrame();
        return done();
    }
    // A frame of 1/32 s is exact in binary, so frame times add up without rounding and 32 frames
    // are exactly one second.
    void Run(int frames) { Step(frames, 1.0 / 32.0); }

    museum_test::ScratchDir scratch;
    test::TestHttpServer server;
    std::string bundleBytes;
    std::string catalogText;
    std::shared_ptr<test::TestCameraFeed> feed = std::make_shared<test::TestCameraFeed>();
    // This runs while the fixture is being constructed, before SetUp, so the base class must
    // already have made the engine by then.
    std::shared_ptr<eng::ScriptedImageTracker> tracker = std::make_shared<eng::ScriptedImageTracker>(*engine);
    eng::Scene* main = nullptr;
    ContentStreamingManager* streaming = nullptr;
    ARContentManager* placer = nullptr;
    ARManager* ar = nullptr;
    int finished = 0;
    std::size_t targetsAtFinish = 0;
};

TEST_F(ARContentHandOverTest, TheDownloadedTargetsArePlacedOnceARRunsAndTheContentIsCounted) {
    OpenMain();
    ASSERT_NE(ar->arRoot.Get(), nullptr);
    EXPECT_FALSE(ar->arRoot->ActiveSelf()) << "the rig starts switched off";
    EXPECT_EQ(ar->arContentManager.Get(), placer);
    EXPECT_NE(placer->GetSceneObject().Parent(), ar->arRoot.Get()) << "the content manager is not under the rig";
    Download();
    ASSERT_EQ(finished, 1);

    // The root is a copy; its targets went to the content manager before the finish event.
    ASSERT_NE(streaming->CurrentInfo(), nullptr);
    ASSERT_EQ(streaming->CurrentInfo()->ImageTargets.size(), 3u);
    EXPECT_EQ(targetsAtFinish, 3u);
    const auto& clock = *streaming->CurrentInfo()->ImageTargets[0];
    ASSERT_NE(clock.texture, nullptr) << "the picture came out of the bundle";
    EXPECT_EQ(clock.texture->Width(), 64);
    EXPECT_EQ(clock.texture->Format(), eng::PixelFormat::Rgba32);
    // A target whose picture failed keeps its place in the list with a null texture. It is turned
    // down later, when AR registers the targets, and does not stop the download.
    EXPECT_EQ(streaming->CurrentInfo()->ImageTargets[1]->texture, nullptr);
    EXPECT_TRUE(log->ContainsSubstring("[Content] The picture targets/torn.png cannot be loaded: the picture cannot be decoded"));
    EXPECT_EQ(streaming->CurrentInfo()->ImageTargets[2]->texture, nullptr);
    EXPECT_TRUE(log->Contains(eng::LogLevel::Error, "[Content] The picture targets/gone.png cannot be loaded: no catalog lists targets/gone.png"));
    EXPECT_TRUE(streaming->ContentLibrary().Find("exhibits/Clock"));
    EXPECT_TRUE(streaming->ContentLibrary().Find("exhibits/Dial")) << "templates named by templates come too";
    EXPECT_TRUE(log->Contains("[ARContentManager] adding target clock"));

    // The shell shows: AR starts, and a second later the AR manager registers the targets again.
    ar->OnARInitialized.Add([&] { log->Clear(); });
    ar->InitializeAR(true);
    EXPECT_TRUE(ar->arRoot->ActiveSelf());
    EXPECT_FALSE(ar->Initialized());
    // 30 frames are 0.9375 s, just short of the one-second wait. The 8 further frames below bring
    // it to 1.1875 s, which is past it.
    Run(30);
    EXPECT_FALSE(log->ContainsSubstring("adding target")) << "waits one second";
    Run(8);
    EXPECT_TRUE(log->Contains("[ARContentManager] adding target clock"));
    EXPECT_TRUE(log->Contains("[ARContentManager] image [clock] creating completed with status Success"));
    EXPECT_TRUE(log->Contains("[ARContentManager] image [torn] creating completed with status ErrorInvalidImage"));
    EXPECT_TRUE(log->Contains("[ARContentManager] image [gone] creating completed with status ErrorInvalidImage"));
    EXPECT_TRUE(ar->Initialized());

    tracker->Show("clock", eng::Pose{{0, 0, 1}, eng::Quaternion::Euler(-90, 0, 0)});
    Run(2);
    EXPECT_EQ(placer->ContentCount(), 1);
    EXPECT_EQ(log->Count("Rooms in memory: 1"), 1);
    // The lookup goes by the address of the target info, so it only succeeds if the content
    // manager holds the very objects that CurrentInfo lists, and not copies of them.
    auto* placed = placer->currentImageTargets.Find(&clock)->content.Get();
    ASSERT_NE(placed, nullptr);
    EXPECT_NE(placed->GetSceneObject().FindChild("Dial")->FindChild("Face"), nullptr);
    EXPECT_EQ(log->Count("[Prefab] \"exhibits/Clock\": unknown component type \"ClockHands\" at Clock; left out"), 1);
    // Any error since AR started fails the test with its own text. The unknown component and the
    // two rejected pictures must therefore be reported at a lower level.
    for (const auto& text : log->Texts(eng::LogLevel::Error)) ADD_FAILURE() << text;

    ar->StopAR();
    EXPECT_FALSE(ar->arRoot->ActiveSelf());
    EXPECT_FALSE(ar->Initialized());
    // Stopping AR switches off the rig, but the content manager sits outside it, so the placed
    // clock stays counted.
    EXPECT_EQ(placer->ContentCount(), 1) << "the content manager keeps its targets while the rig is off";
    ar->InitializeAR(false);
    EXPECT_TRUE(ar->Initialized()) << "at once, with the targets registered before";
    // AR is running at this point, so toggling it means stopping it.
    ar->ToggleAR();
    EXPECT_FALSE(ar->Initialized());
    // Removing the targets also takes away the placed clock, even with AR stopped. The new count
    // is checked after one more frame.
    placer->RemoveImageTargets();
    Run(1);
    EXPECT_EQ(log->Count("Rooms in memory: 0"), 1);
}

TEST_F(ARContentHandOverTest, ShowingTheShellStartsAR) {
    OpenMain();
    Download();
    int started = 0;
    ar->OnARInitialized.Add([&] { ++started; });
    // No frame runs between this call and the checks, so Show itself has to start AR, and exactly
    // once.
    UI_App::Instance->Show();
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(ar->arRoot->ActiveSelf());
}

}  // namespace
