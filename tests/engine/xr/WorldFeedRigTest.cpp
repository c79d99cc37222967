// The AR rig driven by a rendered visit world: the camera walks its path, its plane is found and
// hit by raycasts, its depth reaches the occlusion manager.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/xr/VisitWorld.h"
#include "engine/xr/WorldCameraFeed.h"
#include "tests/engine/xr/XrFixture.h"

namespace {

using eng::Pose;
using eng::Quaternion;
using eng::Vector2;
using eng::Vector3;

class WorldFeedRigTest : public test::XrFixture {
protected:
    WorldFeedRigTest() {
        auto world = std::make_shared<eng::VisitWorld>();
        world->intrinsics = eng::CameraIntrinsics::FromVerticalFov(160, 120, 60);
        world->fps = test::TestCameraFeed::kFrameRate;
        world->path = {{0, Pose{{0, 1.5f, 0}, Quaternion::Identity}},
                       {1, Pose{{0.5f, 1.5f, 0}, Quaternion::Euler(0, 10, 0)}}};
        // A wall 3 m ahead, facing the camera.
        world->planes = {{"wall", Pose{{0, 1.5f, 3}, Quaternion::Euler(-90, 0, 0)}, {4, 3}}};
        world->background.textureSize = 64;
        world->depth.answerAfter = 0.25;
        world->depth.width = 32;
        world->depth.height = 24;
        worldFeed = std::make_shared<eng::WorldCameraFeed>(world);
        eng::XrSystem::Get().SetFeed(worldFeed);
        occlusion->SetRequestedEnvironmentDepthMode(eng::DepthMode::Medium);
    }
    std::shared_ptr<eng::WorldCameraFeed> worldFeed;
};

TEST_F(WorldFeedRigTest, CameraPlanesRaycastsAndDepthComeFromTheWorld) {
    Frames(8);
    auto& frame = eng::XrSystem::Get().CurrentFrame();
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->index, 7u);
    ASSERT_NE(frame->image, nullptr);
    EXPECT_EQ(frame->image->Width(), 160);
    Pose expected = worldFeed->World().CameraPoseAt(frame->time);
    EXPECT_LT(Vector3::Distance(cameraObject->GetTransform().Position(), expected.position), 1e-5f);
    EXPECT_LT(Quaternion::Angle(cameraObject->GetTransform().Rotation(), expected.rotation), 0.01f);

    ASSERT_EQ(planes->trackables().size(), 1u);
    auto* wall = planes->trackables()[0].Get();
    EXPECT_EQ(wall->sourceId, "wall");
    EXPECT_TRUE(wall->GetSceneObject().GetTransform().Position() == (Vector3{0, 1.5f, 3}));

    // The screen's centre looks along the camera's forward axis onto the wall.
    std::vector<eng::ARRaycastHit> hits;
    ASSERT_TRUE(raycasts->Raycast(Vector2{80, 60}, hits, eng::TrackableType::PlaneWithinPolygon));
    ASSERT_EQ(hits.size(), 1u);
    Vector3 forward = expected.rotation * Vector3::Forward;
    float along = (3 - expected.position.z) / forward.z;
    EXPECT_NEAR(hits[0].distance, along, 1e-3f);
    EXPECT_NEAR(hits[0].pose.position.z, 3, 1e-4f);

    EXPECT_EQ(occlusion->environmentDepthSupport(), eng::DepthSupport::Unknown) << "asked 8 / 64 s ago";
    eng::DepthImage depth;
    EXPECT_FALSE(occlusion->TryAcquireEnvironmentDepthCpuImage(depth));
    Frames(8);
    EXPECT_EQ(occlusion->environmentDepthSupport(), eng::DepthSupport::Supported);
    ASSERT_TRUE(occlusion->TryAcquireEnvironmentDepthCpuImage(depth));
    EXPECT_EQ(depth.width, 32);
    EXPECT_EQ(depth.height, 24);
    // Depth is along the view axis: the wall's distance in front of the camera at the centre.
    Pose now = worldFeed->World().CameraPoseAt(eng::XrSystem::Get().CurrentFrame()->time);
    float viewDepth = (3 - now.position.z) / (now.rotation * Vector3::Forward).z;
    EXPECT_NEAR(depth.At(16, 12), viewDepth, 0.05f);
}

}  // namespace
