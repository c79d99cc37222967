// The video delivered as content: a real MP4 made with the encoder, packed into a bundle with tar
// and listed in a catalog read from disk; the images shown while it loads, once it plays and when
// it fails (a missing key, a clip that is no video, an asset that is no clip), and a disable that
// comes before the load ends.

#include "app/content/AddressableVideo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "engine/content/ContentSystem.h"
#include "engine/content/Sha256.h"
#include "engine/core/FrameRunner.h"
#include "engine/core/PreferenceStore.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/media/VideoEncoder.h"
#include "engine/media/VideoPlayer.h"
#include "engine/ui/RawImage.h"
#include "host/common/ScratchDir.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/ProgramRun.h"

namespace fs = std::filesystem;

namespace {

// Checks a component that loads a video by key, by switching its panel on and off and watching
// which images show. SetUp builds the clip, a bundle, its catalog and an inactive panel anew for
// each test; a test then sets a key, activates the panel and lets frames run. Frames carry their
// number in their colour, so the texture tells which one is on screen. The content system's
// reference count and the stored list of loaded keys tell whether a load finished and was given
// back.
eng::Image AddrVideoFrame(int k) {
    eng::Image image(48, 32, eng::PixelFormat::Rgb24);
    for (std::size_t i = 0; i < image.Pixels().size(); i += 3) {
        // The red channel numbers the frame: k from 0 to 4 gives 20, 60, 100, 140 and 180, all
        // within a byte and far enough apart to survive lossy encoding.
        image.Pixels()[i] = static_cast<std::uint8_t>(20 + 40 * k);
        image.Pixels()[i + 1] = 100;
        image.Pixels()[i + 2] = 180;
    }
    return image;
}

// Undoes the numbering of AddrVideoFrame from the red byte of the middle pixel, at three bytes a
// pixel. Rounding absorbs coding errors of less than 20: a red of 93 gives 73 / 40 = 1.825, hence
// frame 2.
int AddrVideoNumberOf(const eng::Image& image) {
    return static_cast<int>(std::lround((image.Row(image.Height() / 2)[3 * (image.Width() / 2)] - 20) / 40.0));
}

class AddressableVideoTest : public test::EngineFixture {
protected:
    void SetUp() override {
        std::string error;
        fs::create_directories(scratch / "src");
        {
            eng::VideoEncoder encoder;
            ASSERT_TRUE(encoder.Open(scratch / "src/film.mp4", 48, 32, 5, "mpeg4", error)) << error;
            for (int k = 0; k < 5; ++k) ASSERT_TRUE(encoder.Write(AddrVideoFrame(k), error)) << error;
            ASSERT_TRUE(encoder.Finish(error)) << error;
        }
        std::ofstream(scratch / "src/fake.mp4") << "an MP4 by name only: these bytes are text";
        std::ofstream(scratch / "src/notes.txt") << "not a video";
        const std::string tar = (scratch / "bundles/video.bundle").string();
        fs::create_directories(scratch / "bundles");
        auto packed = test::RunProgram(
            "tar", {"--format=ustar", "-cf", tar, "-C", (scratch / "src").string(), "film.mp4", "fake.mp4", "notes.txt"}, 30);
        ASSERT_EQ(packed.exitCode, 0) << packed.output;
        // The catalog must state the size and SHA-256 of the finished archive, so the bytes are
        // read back after tar has ended.
        std::ifstream in(tar, std::ios::binary);
        const std::string bundle((std::istreambuf_iterator<char>(in)), {});
        auto asset = [](const std::string& key, const std::string& type, const std::string& entry) {
            return R"({"key":")" + key + R"(","type":")" + type + R"(","bundle":"video.bundle","entry":")" + entry + R"("})";
        };
        std::ofstream(scratch / "catalog.json")
            << R"({"format":1,"bundles":[{"name":"video.bundle","size":)" << bundle.size() << R"(,"sha256":")"
            << eng::Sha256::Hex(bundle) << R"(","loadPath":"file://)" << (scratch / "bundles").string()
            << R"("}],"assets":[)" << asset("Video/Intro", "VideoClip", "film.mp4") << ","
            << asset("Video/Fake", "VideoClip", "fake.mp4") << "," << asset("Video/Notes", "TextAsset", "notes.txt")
            << "]}";

        engine->GetPlatform().persistentDataPath = (scratch / "data").string();
        engine->GetPrefs().Open(scratch / "data/prefs.json");
        auto& content = engine->System<eng::ContentSystem>();
        content.InitializeAsync();
        auto catalog = content.LoadCatalogAsync("file://" + (scratch / "catalog.json").string());
        RunUntil([&] { return catalog.IsDone(); });
        ASSERT_TRUE(catalog.Succeeded()) << catalog.Error();

        engine->Scenes().Define("Main", [](eng::SceneBuilder&) {});
        auto& scene = engine->Scenes().LoadScene("Main");
        holder = &scene.CreateRoot("VideoPanel");
        // The panel stays inactive while its components are added and wired; PlayKey sets the key
        // before activating it, so enabling finds everything in place.
        holder->SetActive(false);
        auto& screen = holder->CreateChild("Screen");
        raw = &screen.Add<eng::RawImage>();
        loading = &holder->CreateChild("Loading");
        failed = &holder->CreateChild("Error");
        player = &holder->Add<eng::VideoPlayer>();
        player->targetImage = raw;
        video = &holder->Add<AddressableVideo>();
        video->player = player;
        video->videoImage = raw;
        video->loadingImage = loading;
        video->errorImage = failed;
    }

    // The condition is tested before each frame, so one that already holds runs none. Running out
    // of frames is not reported; callers check the outcome themselves.
    template <class Pred>
    void RunUntil(Pred done, int maxFrames = 600) {
        eng::FrameRunner runner(*engine, {});
        for (int i = 0; i < maxFrames && !done(); ++i) runner.RunFrame();
    }
    // What shows: loading, error, video.
    std::string Shown() const {
        // The names come in a fixed order, each with a trailing space, so comparing with "video "
        // also proves that the other two are hidden. An inactive holder hides all three and gives
        // an empty string.
        std::string out;
        if (loading->ActiveInHierarchy()) out += "loading ";
        if (failed->ActiveInHierarchy()) out += "error ";
        if (raw->GetSceneObject().ActiveInHierarchy()) out += "video ";
        return out;
    }
    // Enables the panel with `key` and runs until the load has ended, checking every frame that the
    // loading image does not come back once it went.
    void PlayKey(const std::string& key) {
        video->videoHandle = key;
        holder->SetActive(true);
        // No frame has run yet: enabling alone must already show the loading image and nothing
        // else.
        EXPECT_EQ(Shown(), "loading ");
        bool loadingWent = false;
        eng::FrameRunner runner(*engine, {});
        for (int i = 0; i < 600 && video->IsLoading(); ++i) runner.RunFrame();
        ASSERT_FALSE(video->IsLoading()) << "the load did not end";
        for (int i = 0; i < 30; ++i) {
            // The loading image may outlast the load by some frames, but its first absence sets
            // loadingWent for good; shown, hidden, shown fails at the third step.
            const bool loadingShown = loading->ActiveInHierarchy();
            loadingWent = loadingWent || !loadingShown;
            EXPECT_FALSE(loadingWent && loadingShown) << "the loading image came back";
            Step();
        }
    }

    hostcommon::ScratchDir scratch{"addressable-video-test"};
    eng::SceneObject* holder = nullptr;
    eng::SceneObject* loading = nullptr;
    eng::SceneObject* failed = nullptr;
    eng::RawImage* raw = nullptr;
    eng::VideoPlayer* player = nullptr;
    AddressableVideo* video = nullptr;
};

TEST_F(AddressableVideoTest, AClipDeliveredAsContentPlaysInTheRawImage) {
    PlayKey("Video/Intro");
    EXPECT_EQ(Shown(), "video ");
    EXPECT_TRUE(player->IsPlaying());  // half a second into a second of video
    ASSERT_NE(raw->texture, nullptr);
    EXPECT_EQ(raw->texture->Width(), 48);
    EXPECT_EQ(raw->texture->Height(), 32);
    EXPECT_EQ(log->Count(AddressableVideo::kLoadFailed), 0);
    EXPECT_EQ(eng::ContentSystem::Get().ReferenceCount("Video/Intro"), 1);
    EXPECT_EQ(eng::Prefs::GetString("CachedAddressableKeys", ""), ",Video/Intro");

    // Played again from its start: the frame shown follows the time.
    holder->SetActive(false);
    holder->SetActive(true);
    RunUntil([&] { return !video->IsLoading(); });
    ASSERT_TRUE(player->IsPlaying());
    // The number is read rather than assumed to be 0, because frames have run by now. The clip's
    // last frame is 4, so first may be 2 at most for the step below to stay within it.
    const int first = AddrVideoNumberOf(*raw->texture);
    engine->Step(0.4);  // two frames at 5 per second
    EXPECT_EQ(AddrVideoNumberOf(*raw->texture), first + 2);

    // Disabled: the player stops, nothing shows, the clip is given back.
    holder->SetActive(false);
    // No frame runs between the disable and these checks, so stopping, hiding and releasing must
    // all happen within SetActive.
    EXPECT_FALSE(player->IsPlaying());
    EXPECT_EQ(Shown(), "");
    EXPECT_EQ(eng::ContentSystem::Get().ReferenceCount("Video/Intro"), 0);
}

TEST_F(AddressableVideoTest, FailuresShowTheErrorImageAndNeverTheLoadingImageAfterwards) {
    struct Case {
        std::string key;
        std::string reason;  // in the line after the error
    };
    // The first two keys are absent from the catalog; the last two are listed and their entries
    // exist, so they get past the lookup and fail on content or on type.
    const std::vector<Case> cases = {
        {"Video/Missing", "no loaded catalog lists the key \"Video/Missing\""},
        {"", "no loaded catalog lists the key \"\""},
        {"Video/Fake", "Video/Fake is no video FFmpeg can read"},
        {"Video/Notes", "TextAsset"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        log->Clear();
        PlayKey(c.key);
        EXPECT_EQ(Shown(), "error ");
        EXPECT_FALSE(player->IsPlaying());
        EXPECT_EQ(log->Count(AddressableVideo::kLoadFailed), 1);
        EXPECT_TRUE(log->ContainsSubstring(c.reason));
        EXPECT_EQ(eng::ContentSystem::Get().ReferenceCount(c.key), 0);
        holder->SetActive(false);
        EXPECT_EQ(Shown(), "");
    }
}

TEST_F(AddressableVideoTest, ALoadThatEndsAfterTheDisableChangesNothing) {
    video->videoHandle = "Video/Intro";
    holder->SetActive(true);
    holder->SetActive(false);
    // The stored key list is the sign that the load finished, since the component is already
    // disabled. The extra steps give a late reaction to that result time to appear.
    RunUntil([&] { return eng::Prefs::GetString("CachedAddressableKeys", "").find("Video/Intro") != std::string::npos; });
    Step(5);
    EXPECT_EQ(Shown(), "");
    EXPECT_FALSE(player->IsPlaying());
    EXPECT_EQ(raw->texture, nullptr);
    // The load that nobody wanted any more was given back.
    EXPECT_EQ(eng::ContentSystem::Get().ReferenceCount("Video/Intro"), 0);
}

}  // namespace
