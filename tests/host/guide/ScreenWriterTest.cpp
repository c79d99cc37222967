// guide --screens: a picture whenever a page has come into view (after its fade, not during it),
// one at each snapshot, named by virtual time and page, listed in the log; a bad snapshot name
// and a screen size out of the limits are refused.

#include "host/guide/ScreenWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "app/kit/ui/Page.h"
#include "app/scenes/SceneKit.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/SceneObject.h"
#include "engine/image/ImageCodec.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIImage.h"
#include "tests/support/EngineFixture.h"

namespace {

namespace fs = std::filesystem;

// Runs the writer against a scene with one full-screen page, so a picture's place, name and pixels
// can be foretold. The scene, the output folder and the page pointer are made afresh for each
// test.
class ScreenWriterTest : public test::EngineFixture {
protected:
    void SetUp() override {
        // The writer's size check and the pictures both depend on these numbers: the first test
        // reads a pixel at the middle of 108x234, and the second finds the height 234 in its error
        // text.
        engine->GetPlatform().screenWidth = 108;
        engine->GetPlatform().screenHeight = 234;
        // The process id keeps test processes that run at the same time out of each other's
        // folders. The removal that follows clears what an earlier run with the same id may have
        // left, which would upset the file counts.
        folder = fs::temp_directory_path() / ("screen-writer-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        engine->Scenes().Define("UI", [this](eng::SceneBuilder& s) {
            auto& canvas = s.Object("Canvas");
            canvas.Add<eng::Canvas>();
            canvas.Add<eng::RectTransform>();
            // The pointer is set when the scene is built, so a test can use it only after
            // LoadScene below.
            page = &SceneKit::AddPage(canvas, "Document");
            page->GetSceneObject().Add<eng::UIImage>().color = {1, 0, 0, 1};
        });
        engine->Scenes().LoadScene("UI");
    }
    void TearDown() override { fs::remove_all(folder); }

    // A folder that does not exist counts as empty, so the tests can ask before anything has been
    // written.
    std::set<std::string> Files() const {
        std::set<std::string> names;
        if (fs::exists(folder))
            for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
        return names;
    }

    fs::path folder;
    Kit::UI::Page* page = nullptr;
};

TEST_F(ScreenWriterTest, APageThatHasFadedInAndASnapshotEachGiveOnePicture) {
    guidehost::ScreenWriter writer(*engine, folder);
    std::string error;
    ASSERT_TRUE(writer.Prepare(error)) << error;
    Step(3);
    EXPECT_TRUE(Files().empty()) << "nothing is in view yet";

    page->Show();  // a 0.2 s fade
    Step(6);
    EXPECT_TRUE(Files().empty()) << "not while it fades";
    RunFor(0.3);
    auto files = Files();
    ASSERT_EQ(files.size(), 1u);
    const std::string shown = *files.begin();
    // The exact time of the picture is left open and only the length of the name is checked: seven
    // characters of time, such as 0000.15, then the page.
    EXPECT_EQ(shown.size(), std::string("0000.15-Document.png").size()) << shown;
    EXPECT_TRUE(shown.ends_with("-Document.png")) << shown;
    EXPECT_TRUE(log->Contains("[HOST] screen written: " + (folder / shown).string()));
    RunFor(0.5);
    EXPECT_EQ(Files().size(), 1u) << "a page that stays in view is written once";

    // Both calls come before the next frame, so the two names would share one time and clash
    // without the -2.
    ASSERT_TRUE(writer.Snapshot("after-fade", error)) << error;
    ASSERT_TRUE(writer.Snapshot("after-fade", error)) << error;
    Step(1);
    files = Files();
    ASSERT_EQ(files.size(), 3u);
    int snapshots = 0;
    for (const auto& f : files) snapshots += f.ends_with("-after-fade.png") || f.ends_with("-after-fade-2.png");
    EXPECT_EQ(snapshots, 2) << "the same name twice in a frame is kept apart";

    // The picture is the screen: the page's red over the whole of it.
    auto decoded = eng::ImageCodec::DecodeFile(folder / shown, eng::PixelFormat::Rgb24);
    ASSERT_TRUE(decoded.image) << decoded.error;
    EXPECT_EQ(decoded.image->Width(), 108);
    EXPECT_EQ(decoded.image->Height(), 234);
    // Row 117 of 234 and column 54 of 108 meet in the middle; an Rgb24 pixel takes three bytes,
    // hence the factor 3.
    const std::uint8_t* centre = decoded.image->Row(117) + 54 * 3;
    EXPECT_EQ(centre[0], 255);
    EXPECT_EQ(centre[1], 0);

    // The frame between hiding and showing lets the writer meet the page out of view. The total of
    // four is the first showing, the two snapshots and this second showing.
    page->HideInstantly();
    Step(1);
    page->ShowInstantly();
    Step(1);
    EXPECT_EQ(Files().size(), 4u) << "shown again, written again";
    EXPECT_EQ(writer.Written(), 4);
}

TEST_F(ScreenWriterTest, BadNamesAndScreenSizesAreRefused) {
    guidehost::ScreenWriter writer(*engine, folder);
    std::string error;
    // An empty name, a path upwards, a leading dot, a separator and a space: each is refused at
    // the call, without a frame having to pass.
    for (const char* name : {"", "../up", ".dot", "a/b", "sp ace"}) {
        EXPECT_FALSE(writer.Snapshot(name, error)) << name;
        EXPECT_NE(error.find("a snapshot's name must be"), std::string::npos) << error;
    }
    engine->GetPlatform().screenWidth = 100000;
    // A second writer is made after the width has changed. The height is still the one from SetUp,
    // so the message names 100000x234 although only one side is out of range.
    guidehost::ScreenWriter tooLarge(*engine, folder);
    EXPECT_FALSE(tooLarge.Prepare(error));
    EXPECT_EQ(error, "the screen size 100000x234 is out of the limits: each side 16 to 8192 pixels");
}

}  // namespace
