/*
 * Runs the manager against a simulated tracker and checks that each template becomes one child
 * instance, filed under the template's name and hidden until the picture of that name is seen. The
 * manager's fields are filled in while it is staged, and Wake then makes it build the instances.
 * After that the tests steer the tracker and advance frames, since poses and visibility follow the
 * tracked pictures. Duplicate names, empty entries and templates that refer to other templates are
 * covered separately.
 */
#include "app/ar/ImageTargetManager.h"

#include <gtest/gtest.h>

#include "tests/app/ar/ArTestSupport.h"
#include "tests/engine/xr/XrFixture.h"

namespace {

class ImageTargetManagerTest : public test::XrFixture {};

TEST_F(ImageTargetManagerTest, TheInstanceNamedAfterAPictureIsPosedShownAndHiddenWithIt) {
    // "Unplaced" is a picture without a template. It is shown later on to prove that the manager
    // passes over a picture it has no instance for.
    LibraryOf({"Poster", "Statue", "Unplaced"});
    test::Staged staged(*sessionObject->GetScene(), "Placer");
    auto& manager = staged.Add<ImageTargetManager>();
    manager.arTrackedImageManager = images;
    manager.prefabs = {test::NamedTemplate("Poster"), test::NamedTemplate("Statue")};
    auto& placer = staged.Wake();

    ASSERT_EQ(placer.ChildCount(), 2u);
    ASSERT_EQ(manager.spawnedPrefabs.size(), 2u);
    // The lookup throws for a missing name, which is why the size is asserted first.
    eng::SceneObject* poster = manager.spawnedPrefabs.at("Poster").Get();
    eng::SceneObject* statue = manager.spawnedPrefabs.at("Statue").Get();
    ASSERT_TRUE(poster && statue);
    EXPECT_EQ(poster->Parent(), &placer);
    EXPECT_EQ(poster->Name(), "Poster");
    EXPECT_FALSE(poster->ActiveSelf());
    EXPECT_FALSE(statue->ActiveSelf());

    const eng::Pose first{{0.2f, 0.1f, 1.5f}, eng::Quaternion::Euler(-90, 0, 0)};
    tracker->Show("Poster", first);
    tracker->Show("Unplaced", {{0, 0, 2}, eng::Quaternion::Identity});
    Frames(3);  // the jobs complete, then the pictures are seen
    EXPECT_TRUE(poster->ActiveSelf());
    EXPECT_EQ(poster->GetTransform().Position(), first.position);
    EXPECT_EQ(poster->GetTransform().Rotation(), first.rotation);
    EXPECT_FALSE(statue->ActiveSelf());

    const eng::Pose moved{{-0.3f, 0, 1}, eng::Quaternion::Euler(-90, 20, 0)};
    tracker->Show("Poster", moved);
    Frames(1);
    EXPECT_EQ(poster->GetTransform().Position(), moved.position);
    EXPECT_EQ(poster->GetTransform().Rotation(), moved.rotation);
    tracker->Hide("Poster");  // limited: still updated, still shown
    Frames(1);
    EXPECT_TRUE(poster->ActiveSelf());

    // A new library removes every trackable.
    images->SetReferenceLibrary(images->CreateRuntimeLibrary());
    EXPECT_FALSE(poster->ActiveSelf());

    // Disabled, it no longer listens.
    manager.SetEnabled(false);
    LibraryOf({"Poster"});
    tracker->Show("Poster", first);
    Frames(3);
    EXPECT_FALSE(poster->ActiveSelf());
    // The picture turned up while the manager was not listening. Showing it now must therefore not
    // depend on having noticed its arrival.
    manager.SetEnabled(true);
    Frames(1);
    EXPECT_TRUE(poster->ActiveSelf());
}

TEST_F(ImageTargetManagerTest, ASecondTemplateOfTheSameNameAndAnEmptyEntryAreLeftOut) {
    test::Staged staged(*sessionObject->GetScene(), "Placer");
    auto& manager = staged.Add<ImageTargetManager>();
    manager.arTrackedImageManager = images;
    // The empty entry stands between the two equal names, so the warning about the second one also
    // proves that the empty entry did not end the loop.
    manager.prefabs = {test::NamedTemplate("Poster"), nullptr, test::NamedTemplate("Poster")};
    auto& placer = staged.Wake();
    EXPECT_EQ(placer.ChildCount(), 1u);
    EXPECT_EQ(manager.spawnedPrefabs.size(), 1u);
    EXPECT_EQ(log->Count("[ImageTargets] A second template named \"Poster\" is left out"), 1);
}

TEST_F(ImageTargetManagerTest, TemplatesNamingOtherDescriptionsAreBuiltInTheGivenLibrary) {
    eng::PrefabLibrary library;
    ASSERT_TRUE(library.Add("parts/Frame", R"({"version": 1, "root": {"name": "Frame"}})"));
    // This description holds only a reference to its child, so the child can appear only if the
    // manager resolves "parts/Frame" through the library it was given.
    ASSERT_TRUE(library.Add("Poster", R"({"version": 1, "root": {"name": "Poster",
                                          "children": [{"template": "parts/Frame"}]}})"));
    test::Staged staged(*sessionObject->GetScene(), "Placer");
    auto& manager = staged.Add<ImageTargetManager>();
    manager.templateLibrary = &library;
    manager.prefabs = {library.Find("Poster")};
    staged.Wake();
    eng::SceneObject* poster = manager.spawnedPrefabs.at("Poster").Get();
    ASSERT_TRUE(poster);
    ASSERT_EQ(poster->ChildCount(), 1u);
    EXPECT_EQ(poster->Child(0).Name(), "Frame");
}

}  // namespace
