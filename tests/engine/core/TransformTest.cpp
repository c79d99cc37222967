/*
 * Checks how a child's world placement is derived from its parent's position, rotation and scale,
 * and what changing the parent does to it. Each test builds a small scene, writes local values
 * directly and compares the resulting world values within a small tolerance.
 */
#include "engine/core/Transform.h"

#include <gtest/gtest.h>

#include "engine/core/SceneObject.h"
#include "tests/support/EngineFixture.h"

namespace {

using TransformTest = test::EngineFixture;

void ExpectNear(eng::Vector3 a, eng::Vector3 b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-4) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4) << what;
}

TEST_F(TransformTest, WorldPlacementGoesThroughTheParents) {
    engine->Scenes().Define("S", [](eng::SceneBuilder& s) { s.Object("parent").CreateChild("child"); });
    auto& scene = engine->Scenes().LoadScene("S");
    auto& parent = scene.Root(0).GetTransform();
    auto& child = scene.Root(0).Child(0).GetTransform();
    parent.localPosition = {1, 0, 0};
    parent.localRotation = eng::Quaternion::Euler(0, 90, 0);  // +z turns to +x
    parent.localScale = {2, 2, 2};
    child.localPosition = {0, 0, 1};
    // Scale comes first, then rotation, then translation: (0, 0, 1) doubles to (0, 0, 2), turns to
    // (2, 0, 0) and moves by (1, 0, 0) to (3, 0, 0).
    ExpectNear(child.Position(), {3, 0, 0}, "scaled, turned and moved");
    ExpectNear(child.Forward(), {1, 0, 0}, "forward follows the parent's turn");
    ExpectNear(child.InverseTransformPoint(child.Position()), {0, 0, 0}, "round trip");

    child.SetPosition({1, 5, 0});
    ExpectNear(child.Position(), {1, 5, 0}, "world position set through the parent");
}

TEST_F(TransformTest, ReparentingKeepsTheWorldPlacementUnlessAskedNotTo) {
    engine->Scenes().Define("S", [](eng::SceneBuilder& s) {
        s.Object("a");
        s.Object("b");
    });
    auto& scene = engine->Scenes().LoadScene("S");
    auto& a = scene.Root(0);
    auto& b = scene.Root(1);
    a.GetTransform().localPosition = {10, 0, 0};
    b.GetTransform().localPosition = {0, 2, 0};
    b.SetParent(&a);
    ExpectNear(b.GetTransform().Position(), {0, 2, 0}, "kept");
    // The new parent stands at x = 10, so staying at world x = 0 takes a local x of 0 - 10 = -10.
    ExpectNear(b.GetTransform().localPosition, {-10, 2, 0}, "local follows");
    b.SetParent(nullptr, /*keepWorldPlacement=*/false);
    ExpectNear(b.GetTransform().Position(), {-10, 2, 0}, "local kept instead");
}

}  // namespace
