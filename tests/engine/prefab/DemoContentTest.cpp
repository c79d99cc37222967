/*
 * Reads the demo's own content descriptions and checks what the prefab library builds from them,
 * with and without their component and asset types registered. The fixture loads the folder and a
 * scene with one AR object to place things under. Two tests expect unregistered types to be
 * reported and left out; the last registers small types with matching fields, loads the content
 * root, places each target's content in the scene and takes the registrations back at the end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "BuildPaths.h"
#include "engine/core/Component.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/SceneObject.h"
#include "engine/prefab/PrefabLibrary.h"
#include "engine/prefab/TypeRegistry.h"
#include "tests/support/EngineFixture.h"

// Stand-ins with the field lists of the target types that are still to be written, to show that
// the demo's descriptions fill them; the library itself never makes up a missing type.
namespace standin {
enum class OutOfSightTrackingAction { KeepTracking = 0, Discard = 1, Cooldown = 2, Raw = 3 };

struct Texture {
    std::string path;
};

class ImageTargetInfo final : public eng::DataAsset {
public:
    std::shared_ptr<Texture> texture;
    std::string id;
    float width = 0;
    std::shared_ptr<eng::ObjectTemplate> content;
    std::string faceFilterName;
    // The defaults here, Discard and a cooldown of 10, differ from the values the last test looks
    // for, so a field that the description failed to fill would show.
    OutOfSightTrackingAction outOfSightAction = OutOfSightTrackingAction::Discard;
    float cooldown = 10;
    // The quoted names are the keys used in the descriptions, so they have to match the spelling
    // there, whatever the member is called.
    void VisitFields(eng::FieldVisitor& v) override {
        v.Field(texture, "texture");
        v.Field(id, "id");
        v.Field(width, "width");
        v.Field(content, "content");
        v.Field(faceFilterName, "faceFilterName");
        v.Field(outOfSightAction, "outOfSightAction");
        v.Field(cooldown, "cooldown");
    }
};

class ContentInfo final : public eng::DataAsset {
public:
    std::vector<std::shared_ptr<ImageTargetInfo>> ImageTargets;
    void VisitFields(eng::FieldVisitor& v) override { v.Field(ImageTargets, "ImageTargets"); }
};

class BoxCollider final : public eng::Component {
public:
    eng::Vector3 center, size;
    void VisitFields(eng::FieldVisitor& v) override {
        v.Field(center, "center");
        v.Field(size, "size");
    }
};

class TrackedObject final : public eng::Behaviour {
public:
    eng::Ref<BoxCollider> boundsCollider;
    eng::Ref<eng::SceneObject> rendererBase;
    void VisitFields(eng::FieldVisitor& v) override {
        v.Field(boundsCollider, "boundsCollider");
        v.Field(rendererBase, "rendererBase");
    }
};

class TextureShelf final : public eng::ResourceResolver {
public:
    // Loads no image: it wraps the path in a Texture so that the test can compare which file was
    // asked for. Another wanted type gets an empty value and an error text.
    eng::SharedValue Resolve(const std::string& path, const std::type_info& wanted, std::string& error) override {
        if (wanted != typeid(Texture)) {
            error = "not a texture";
            return {};
        }
        return eng::SharedValue::Of(std::make_shared<Texture>(Texture{path}));
    }
};
}  // namespace standin

// Lets descriptions name the action in text. It stands outside standin because a specialisation of
// an eng template must be declared in a namespace that encloses eng.
template <>
struct eng::EnumNames<standin::OutOfSightTrackingAction> {
    static const std::vector<std::pair<std::string, int>>& Values() {
        // The numbers repeat those of the enum and must change with it. The table is a function
        // static, so the returned reference stays valid.
        static const std::vector<std::pair<std::string, int>> names = {
            {"KeepTracking", 0}, {"Discard", 1}, {"Cooldown", 2}, {"Raw", 3}};
        return names;
    }
};

namespace {

std::filesystem::path DemoContent() { return std::filesystem::path(build_paths::kDemoDir) / "content-src" / "ar"; }

class DemoContentTest : public test::EngineFixture {
protected:
    void SetUp() override {
        // Adding a description to the demo folder means changing the 8. A failed ASSERT in SetUp
        // also keeps the test body from running on a half-read library.
        ASSERT_EQ(library.AddFolder(DemoContent()), 8u) << "every demo description reads without errors";
        engine->Scenes().Define("Main", [](eng::SceneBuilder& s) { s.Object("AR"); });
        scene = &engine->Scenes().LoadScene("Main");
    }

    eng::PrefabLibrary library;
    eng::Scene* scene = nullptr;
};

TEST_F(DemoContentTest, TheContentRootNamesTheTypesStillMissingAndNothingStandsInForThem) {
    auto check = library.CheckTypes("ARContent");
    // The text after << is evaluated only when the check fails, so index 0 exists whenever it is
    // read.
    EXPECT_TRUE(check.missingKeys.empty()) << check.missingKeys[0];
    std::set<std::string> missing;
    for (auto& [type, places] : check.unknownTypes) missing.insert(type);
    // Compared as a whole set, so a type that becomes registered fails the test as much as a new
    // unknown one does, and the list has to be kept up to date.
    const std::set<std::string> expected = {
        "BoxCollider",     "CarController",       "ContentInfo",         "GhostParticleManager",
        "GhostTarget",     "HistoryPhotoEffectController", "ImageTargetInfo", "MapTargetController",
        "OrlojController", "TrackedObject",       "UI_PlaceOfInterestAR", "WindowFitter"};
    EXPECT_EQ(missing, expected);
    EXPECT_EQ(check.unknownTypes["TrackedObject"].size(), 6u) << "one on the root of every target's content";
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning,
                              "[Prefab] \"exhibits/NightWatchmanGhost\": unknown component type \"GhostParticleManager\" at "
                              "/root/children/0/components/0; left out"));

    // Drops the warnings of CheckTypes, since the comparison below expects the exact list of texts
    // that LoadAsset writes.
    log->Clear();
    auto root = library.LoadAsset("ARContent");
    EXPECT_FALSE(root.asset) << "no content root is made without its type";
    EXPECT_EQ(root.unknownTypes, (std::vector<std::string>{"ContentInfo", "ImageTargetInfo"}));
    // One line per unknown type, with the six image targets joined in a single line, then one
    // saying that the root was not made.
    EXPECT_EQ(log->Texts(), (std::vector<std::string>{
                                "[Prefab] \"ARContent\": unknown data asset type \"ContentInfo\" at asset \"ARContent\"; left out",
                                "[Prefab] \"ARContent\": unknown data asset type \"ImageTargetInfo\" at asset \"orloj\", "
                                "asset \"night-watchman\", asset \"old-town-square\", asset \"upper-gate-window\", "
                                "asset \"vintage-car\", asset \"city-map\"; left out",
                                "[Prefab] \"ARContent\": the asset \"ARContent\" was not made: its type \"ContentInfo\" is unknown",
                            }));
}

TEST_F(DemoContentTest, AnExhibitBuildsItsObjectsWithoutTheMissingComponents) {
    auto built = library.Instantiate("exhibits/AstronomicalClock", *scene->Find("AR"));
    ASSERT_NE(built.root, nullptr);
    EXPECT_EQ(built.root->Name(), "AstronomicalClock");
    // The root object is still made; just its unknown components are left out, and children such
    // as Visuals are built as described.
    EXPECT_TRUE(built.root->Components().empty());
    EXPECT_EQ(built.unknownTypes, (std::vector<std::string>{"BoxCollider", "OrlojController", "TrackedObject"}));
    auto* visuals = built.root->FindChild("Visuals");
    ASSERT_NE(visuals, nullptr);
    ASSERT_NE(visuals->FindChild("Apostles"), nullptr);
    EXPECT_FALSE(visuals->FindChild("Apostles")->ActiveSelf());
    EXPECT_EQ(visuals->FindChild("Dial")->GetTransform().localPosition, eng::Vector3(0, 0.3f, 0));
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning,
                              "[Prefab] \"exhibits/AstronomicalClock\": unknown component type \"TrackedObject\" at "
                              "AstronomicalClock; left out"));
}

TEST_F(DemoContentTest, TheDescriptionsFillTheFieldsOfTheTypesToCome) {
    // Registration has to come before LoadAsset; the names are four of those the first test finds
    // unknown.
    eng::TypeRegistry::RegisterAsset<standin::ContentInfo>("ContentInfo");
    eng::TypeRegistry::RegisterAsset<standin::ImageTargetInfo>("ImageTargetInfo");
    eng::TypeRegistry::RegisterComponent<standin::TrackedObject>("TrackedObject");
    eng::TypeRegistry::RegisterComponent<standin::BoxCollider>("BoxCollider");
    library.SetResourceResolver(std::make_shared<standin::TextureShelf>());

    auto root = library.LoadAsset("ARContent");
    ASSERT_TRUE(root.asset);
    EXPECT_TRUE(root.problems.empty()) << root.problems[0];
    auto& info = dynamic_cast<standin::ContentInfo&>(*root.asset);
    std::vector<std::string> ids;
    std::map<std::string, standin::OutOfSightTrackingAction> actions;
    for (auto& target : info.ImageTargets) {
        ASSERT_TRUE(target);
        ids.push_back(target->id);
        actions[target->id] = target->outOfSightAction;
        ASSERT_TRUE(target->texture);
        EXPECT_EQ(target->texture->path, "targets/" + target->id + ".png");
        EXPECT_GT(target->width, 0.0f);
        ASSERT_TRUE(target->content) << target->id;

        // A target holds its content as a template, not as objects, so it is placed in the scene
        // before its components can be looked at.
        auto placed = library.Instantiate(target->content, *scene->Find("AR"));
        ASSERT_NE(placed.root, nullptr);
        auto* tracked = placed.root->GetComponent<standin::TrackedObject>();
        ASSERT_NE(tracked, nullptr) << target->id << ": the content's root carries the tracked object";
        EXPECT_TRUE(tracked->boundsCollider) << target->id;
        EXPECT_TRUE(tracked->rendererBase) << target->id;
        for (auto& problem : placed.problems) ADD_FAILURE() << problem;
    }
    // A vector compare, so the order of the targets counts too. The indexes below rely on it: 1 is
    // night-watchman, 4 is vintage-car.
    EXPECT_EQ(ids, (std::vector<std::string>{"orloj", "night-watchman", "old-town-square", "upper-gate-window", "vintage-car",
                                             "city-map"}));
    EXPECT_EQ(actions["orloj"], standin::OutOfSightTrackingAction::KeepTracking);
    EXPECT_EQ(actions["night-watchman"], standin::OutOfSightTrackingAction::Cooldown);
    EXPECT_EQ(actions["city-map"], standin::OutOfSightTrackingAction::Raw);
    EXPECT_EQ(info.ImageTargets[1]->faceFilterName, "WatchmanHat");
    EXPECT_FLOAT_EQ(info.ImageTargets[4]->cooldown, 5.0f);

    // The registry is reached through static calls and shared by the process; registrations left
    // behind would make the other two tests find these types known.
    eng::TypeRegistry::RemoveAsset("ContentInfo");
    eng::TypeRegistry::RemoveAsset("ImageTargetInfo");
    eng::TypeRegistry::RemoveComponent("TrackedObject");
    eng::TypeRegistry::RemoveComponent("BoxCollider");
}

}  // namespace
