// The content root's own rules: when a position counts as established, the freeze distance and
// the record distance to the camera, re-parenting between the tracked and the static parent, and
// the UI events.

#include "app/ar/TrackedObject.h"

#include <gtest/gtest.h>

#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/ExpectNear.h"

namespace {

using test::ExpectNear;

// Builds a chain of Trackables at z 5, an Image below it, and the content a test places under
// Image. The tests mostly drive the content's world position by moving one of the two parents and
// stepping a frame, so the content's own local pose stays available for checking. The camera stays
// where it was created, and a TrackedObject takes no notice of it until SetCamera is called.
class TrackedObjectTest : public test::EngineFixture {
protected:
    void SetUp() override {
        engine->Scenes().Define("Main", [](eng::SceneBuilder& s) {
            auto& parent = s.Object("Trackables");
            parent.GetTransform().localPosition = {0, 0, 5};
            parent.CreateChild("Image");
            s.Object("Camera").Add<eng::Camera>();
        });
        scene = &engine->Scenes().LoadScene("Main");
        trackables = scene->Find("Trackables");
        image = trackables->FindChild("Image");
        camera = scene->Find("Camera")->GetComponent<eng::Camera>();
    }

    // Content placed on the image at a local offset; Awake takes the parents.
    TrackedObject& Place(eng::Vector3 local = {}) {
        // The local position is set before TrackedObject is added, because the component's
        // lastPosition holds the placed world position from the start: an offset of (0, 0, 1)
        // below Trackables at z 5 must give (0, 0, 6).
        auto& root = image->CreateChild("Content");
        root.GetTransform().localPosition = local;
        auto& visuals = root.CreateChild("Visuals");
        auto& tracked = root.Add<TrackedObject>();
        tracked.rendererBase = &visuals;
        return tracked;
    }

    eng::Scene* scene = nullptr;
    eng::SceneObject* trackables = nullptr;
    eng::SceneObject* image = nullptr;
    eng::Camera* camera = nullptr;
};

TEST_F(TrackedObjectTest, TakesTheImageAsTrackedParentAndItsParentAsStaticOne) {
    auto& tracked = Place({0, 0, 1});
    EXPECT_EQ(tracked.trackedParent.Get(), image);
    EXPECT_EQ(tracked.staticParent.Get(), trackables);
    EXPECT_EQ(tracked.lastPosition, eng::Vector3(0, 0, 6));

    auto& other = scene->CreateRoot("Other");
    tracked.SetParentTransforms(&other, nullptr);
    EXPECT_EQ(tracked.trackedParent.Get(), &other);
    EXPECT_EQ(tracked.staticParent.Get(), trackables) << "a root has no parent: the old static parent stays";
    // The fallback is image and not other, because SetParentTransforms only stores the two
    // references: the call above did not move the content in the hierarchy.
    tracked.SetParentTransforms(nullptr, &other);
    EXPECT_EQ(tracked.trackedParent.Get(), image) << "none given: the current parent";
    EXPECT_EQ(tracked.staticParent.Get(), &other);
}

TEST_F(TrackedObjectTest, APositionIsEstablishedOnceItLeavesTheOrigin) {
    // Puts the whole chain at the world origin. With Trackables left at z 5 the first step with a
    // camera would already establish the position.
    trackables->GetTransform().localPosition = {};
    auto& tracked = Place();
    int established = 0;
    tracked.SubscribeOnPositionEstablishedEvent([&] { ++established; });
    Step(3);
    EXPECT_EQ(established, 0) << "no camera: nothing happens";
    tracked.SetCamera(camera);
    Step(3);
    EXPECT_FALSE(tracked.positionEstablished) << "still at the origin";

    struct Case {
        float x;
        bool established;
    };
    // 1e-10 squared distance is the border: 1e-5 m reaches it, a hundred-thousandth less does not.
    for (const Case& c : {Case{0.99999e-5f, false}, Case{1e-5f, true}}) {
        // Both cases move the same object, so the one below the border has to come first, while
        // nothing is established yet. The content sits on the image without an offset, so c.x is
        // also its world x.
        image->GetTransform().localPosition = {c.x, 0, 0};
        Step();
        EXPECT_EQ(tracked.positionEstablished, c.established) << c.x;
    }
    // Neither going back to the origin nor waiting there may call the callback again.
    image->GetTransform().localPosition = {0, 0, 0};
    Step(3);
    EXPECT_EQ(established, 1) << "the callback fires once";
}

TEST_F(TrackedObjectTest, TooCloseToTheCameraItGoesBackToItsLastGoodPoseAndFreezes) {
    auto& tracked = Place();
    tracked.SetCamera(camera);
    Step();  // established at (0, 0, 5)
    ASSERT_TRUE(tracked.positionEstablished);

    struct Case {
        float z;           // the image's distance from the camera
        float recorded;    // lastPosition.z after the frame
        bool frozen;
    };
    // The rows are one approach played in order on the same object, so each expected value depends
    // on the rows before it: 0.21 is the last distance above 0.2 m, and it stays recorded while
    // the image comes nearer.
    const Case cases[] = {
        {1.0f, 1.0f, false},    // beyond 0.2 m: recorded
        {0.21f, 0.21f, false},
        {0.15f, 0.21f, false},  // between 0.05 and 0.2 m: nothing is recorded
        {0.06f, 0.21f, false},
        {0.04f, 0.21f, true},   // under 0.05 m: back to the last good pose, frozen there
    };
    for (const auto& c : cases) {
        // Moving Trackables moves both the tracked and the static parent, so the content follows
        // until it is frozen.
        trackables->GetTransform().localPosition = {0, 0, c.z};
        Step();
        EXPECT_FLOAT_EQ(tracked.lastPosition.z, c.recorded) << c.z;
        EXPECT_EQ(tracked.GetSceneObject().Parent() == trackables, c.frozen) << c.z;
    }
    // The freeze puts the content back at world z 0.21 while Trackables already stands at 0.04, so
    // its local z under Trackables is 0.21 - 0.04 = 0.17.
    EXPECT_FLOAT_EQ(tracked.GetSceneObject().GetTransform().Position().z, 0.21f);
    ExpectNear(tracked.GetSceneObject().GetTransform().localPosition, {0, 0, 0.17f},
               "frozen under the static parent at the old world pose");

    // The content was placed without an offset, so zero is the local pose it had on the image. The
    // 0.17 belongs to the static parent and must not be carried over.
    tracked.UnfreezePosition();
    EXPECT_EQ(tracked.GetSceneObject().Parent(), image);
    EXPECT_EQ(tracked.GetSceneObject().GetTransform().localPosition, eng::Vector3::Zero) << "restored onto the image";
}

TEST_F(TrackedObjectTest, UnfreezeUnderItsTrackedParentKeepsTheLocalOffset) {
    auto& tracked = Place({0.1f, 0.2f, 0.3f});
    tracked.GetSceneObject().GetTransform().localRotation = eng::Quaternion::Euler(0, 30, 0);
    // Nothing has been frozen yet, so there is no stored pose to go back to, and the call must
    // leave the offset and rotation exactly as they are.
    tracked.UnfreezePosition();
    EXPECT_EQ(tracked.GetSceneObject().GetTransform().localPosition, eng::Vector3(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(tracked.GetSceneObject().GetTransform().localRotation, eng::Quaternion::Euler(0, 30, 0));

    tracked.FreezePosition();
    EXPECT_EQ(tracked.GetSceneObject().Parent(), trackables);
    // Image adds no offset of its own, so the world z is 5 + 0.3 = 5.3 both before and after the
    // change of parent.
    ExpectNear(tracked.GetSceneObject().GetTransform().Position(), {0.1f, 0.2f, 5.3f}, "world pose kept");
    tracked.FreezePosition();
    EXPECT_EQ(tracked.GetSceneObject().Parent(), trackables);
}

TEST_F(TrackedObjectTest, RenderersAndUIEvents) {
    auto& tracked = Place();
    tracked.TurnOffRenderer();
    EXPECT_FALSE(tracked.rendererBase->ActiveSelf());
    tracked.TurnOnRenderer();
    EXPECT_TRUE(tracked.rendererBase->ActiveSelf());

    // Without a listener each call logs a line instead. Once listeners are added below, they are
    // called once each and the log stays empty.
    tracked.ShowUI();
    tracked.HideUI();
    EXPECT_EQ(log->Texts(), (std::vector<std::string>{"Show UI null", "HideUI null"}));
    int shown = 0, hidden = 0;
    tracked.showUIEvent.Add([&] { ++shown; });
    tracked.hideUIEvent.Add([&] { ++hidden; });
    log->Clear();
    tracked.ShowUI();
    tracked.HideUI();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(hidden, 1);
    EXPECT_TRUE(log->Texts().empty());

    tracked.rendererBase = nullptr;
    tracked.TurnOffRenderer();  // nothing to switch
}

}  // namespace
