// The target descriptions: their defaults, the shallow copy of the content root, and the demo's
// descriptions read with the app's registered types (missing exhibit controllers reported once).

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "BuildPaths.h"
#include "app/GuideApp.h"
#include "app/ar/ContentInfo.h"
#include "app/ar/ImageTargetInfo.h"
#include "app/ar/TrackedObject.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/prefab/PrefabLibrary.h"
#include "tests/support/EngineFixture.h"

namespace {

// Pins the values a description keeps when its file leaves the fields out, so a changed default
// shows up here.
TEST(ImageTargetInfo, AFreshTargetIsDiscardedOutOfSightWithATenSecondCooldown) {
    ImageTargetInfo info;
    EXPECT_EQ(info.outOfSightAction, OutOfSightTrackingAction::Discard);
    EXPECT_FLOAT_EQ(info.cooldown, 10.0f);
    EXPECT_EQ(info.texture, nullptr);
    EXPECT_EQ(info.content, nullptr);
    info.id = "orloj";
    EXPECT_EQ(info.ToString(), "orloj (ImageTargetInfo)");
}

TEST(ContentInfo, CloneCopiesTheListButSharesTheTargets) {
    ContentInfo source;
    source.ImageTargets = {std::make_shared<ImageTargetInfo>(), std::make_shared<ImageTargetInfo>()};
    auto copy = source.Clone();
    ASSERT_EQ(copy->ImageTargets.size(), 2u);
    EXPECT_EQ(copy->ImageTargets[0], source.ImageTargets[0]);
    EXPECT_EQ(copy->ImageTargets[1], source.ImageTargets[1]);
    // Erasing the first entry moves the second one to index 0. That is why the write through copy
    // index 0 below is looked for at source index 1.
    copy->ImageTargets.erase(copy->ImageTargets.begin());
    EXPECT_EQ(source.ImageTargets.size(), 2u) << "removing from the clone leaves the source list";
    copy->ImageTargets[0]->id = "shared";
    EXPECT_EQ(source.ImageTargets[1]->id, "shared") << "the descriptions themselves are shared";
}

// Pictures by path, as the content system would give them.
class PictureShelf final : public eng::ResourceResolver {
public:
    // Anything but a picture is refused with an error text and an empty value. A picture is handed
    // out for whatever path is asked, so a wrong path does not fail here; tests find it by reading
    // the recorded names.
    eng::SharedValue Resolve(const std::string& path, const std::type_info& wanted, std::string& error) override {
        if (wanted != typeid(eng::Image)) {
            error = "not a picture";
            return {};
        }
        auto image = std::make_shared<eng::Image>(8, 4, eng::PixelFormat::Rgba32);
        names.push_back(path);
        return eng::SharedValue::Of(image);
    }
    std::vector<std::string> names;
};

// Reads the demo's real descriptions from the source folder, so a change to those files can break
// these tests without any change to the code.
class DemoTargetsTest : public test::EngineFixture {
protected:
    void SetUp() override {
        // The types have to be known before descriptions that name them are read.
        guide::RegisterContentTypes();
        library.SetResourceResolver(shelf);
        // The count is exact, so adding or removing a description means changing it here. If it
        // fails, the test body does not run.
        ASSERT_EQ(library.AddFolder(std::filesystem::path(build_paths::kDemoDir) / "content-src" / "ar"), 8u);
        engine->Scenes().Define("Main", [](eng::SceneBuilder& s) { s.Object("Image"); });
        scene = &engine->Scenes().LoadScene("Main");
    }

    // Shared with the library, which asks it for pictures, while the test keeps its own handle to
    // read the recorded names.
    std::shared_ptr<PictureShelf> shelf = std::make_shared<PictureShelf>();
    eng::PrefabLibrary library;
    eng::Scene* scene = nullptr;
};

TEST_F(DemoTargetsTest, TheContentRootReadsWithItsSixTargetsPicturesAndTemplates) {
    auto loaded = library.LoadAsset("ARContent");
    // The cast gives null if nothing was loaded or if the asset is of another type, so the check
    // below covers both.
    auto root = std::dynamic_pointer_cast<ContentInfo>(loaded.asset);
    ASSERT_NE(root, nullptr);
    // The text after << is evaluated only when the check fails, so the first problem is not
    // touched while the list is empty.
    EXPECT_TRUE(loaded.problems.empty()) << loaded.problems[0];
    ASSERT_EQ(root->ImageTargets.size(), 6u);
    struct Expected {
        const char* id;
        float width;
        OutOfSightTrackingAction action;
        float cooldown;
        const char* content;
    };
    const Expected expected[] = {
        {"orloj", 0.6f, OutOfSightTrackingAction::KeepTracking, 10, "exhibits/AstronomicalClock"},
        {"night-watchman", 0.42f, OutOfSightTrackingAction::Cooldown, 10, "exhibits/NightWatchmanGhost"},
        {"old-town-square", 0.8f, OutOfSightTrackingAction::Discard, 10, "exhibits/OldTownSquarePhoto"},
        {"upper-gate-window", 0.5f, OutOfSightTrackingAction::KeepTracking, 10, "exhibits/UpperGateWindow"},
        {"vintage-car", 0.3f, OutOfSightTrackingAction::Cooldown, 5, "exhibits/VintageCar"},
        {"city-map", 1.2f, OutOfSightTrackingAction::Raw, 10, "exhibits/CityMap"},
    };
    for (size_t i = 0; i < 6; ++i) {
        const auto& target = *root->ImageTargets[i];
        EXPECT_EQ(target.id, expected[i].id);
        EXPECT_FLOAT_EQ(target.width, expected[i].width) << target.id;
        EXPECT_EQ(target.outOfSightAction, expected[i].action) << target.id;
        EXPECT_FLOAT_EQ(target.cooldown, expected[i].cooldown) << target.id;
        ASSERT_NE(target.content, nullptr) << target.id;
        EXPECT_EQ(target.content->Key(), expected[i].content);
        ASSERT_NE(target.texture, nullptr) << target.id;
        // The pictures are requested once per target in list order, which is what allows the same
        // index to be used for both lists.
        EXPECT_EQ(shelf->names[i], "targets/" + target.id + ".png");
    }
    EXPECT_EQ(root->ImageTargets[1]->faceFilterName, "WatchmanHat");
    // Loading stays silent although the exhibits name controllers that are not registered. Those
    // warnings come only when an exhibit is built, as the next test does.
    EXPECT_TRUE(log->Texts(eng::LogLevel::Warning).empty());
    EXPECT_TRUE(log->Texts(eng::LogLevel::Error).empty());
}

TEST_F(DemoTargetsTest, EveryExhibitCarriesATrackedObjectAndMissingControllersAreReportedOnce) {
    auto root = std::dynamic_pointer_cast<ContentInfo>(library.LoadAsset("ARContent").asset);
    ASSERT_NE(root, nullptr);
    auto& image = *scene->Find("Image");
    // Two rounds build each exhibit twice, so a warning given on every build would be counted at
    // least two times below.
    for (int round = 0; round < 2; ++round) {
        for (const auto& target : root->ImageTargets) {
            auto built = library.Instantiate(target->content, image);
            ASSERT_NE(built.root, nullptr) << target->id;
            auto* tracked = built.root->GetComponent<TrackedObject>();
            ASSERT_NE(tracked, nullptr) << target->id;
            EXPECT_TRUE(tracked->boundsCollider) << target->id;
            EXPECT_TRUE(tracked->rendererBase) << target->id;
            // The tracked object has to refer to the very object it was built under, not to
            // another one in the scene.
            EXPECT_EQ(tracked->trackedParent.Get(), &image);
        }
    }
    EXPECT_TRUE(log->Texts(eng::LogLevel::Error).empty());
    // Each controller still to come is named once for the whole run, however often it is built.
    for (const char* type : {"GhostTarget", "GhostParticleManager", "OrlojController", "MapTargetController"}) {
        int lines = 0;
        // The quotes around the type name are part of the search, so a longer name that merely
        // contains this one is not counted.
        for (const auto& text : log->Texts(eng::LogLevel::Warning))
            if (text.find("unknown component type \"" + std::string(type) + "\"") != std::string::npos) ++lines;
        EXPECT_EQ(lines, 1) << type;
    }
    // The full text is checked for one case: it has to name the description as well as the object
    // in it that lost the component.
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning,
                              "[Prefab] \"exhibits/NightWatchmanGhost\": unknown component type \"GhostTarget\" at "
                              "NightWatchmanGhost; left out"));
}

}  // namespace
