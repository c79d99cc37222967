#include "app/ar/TestAnchorCreator.h"

#include <gtest/gtest.h>

#include "engine/ui/PointerInput.h"
#include "tests/app/ar/ArTestSupport.h"
#include "tests/engine/xr/XrFixture.h"

namespace {

class TestAnchorCreatorTest : public test::XrFixture {
protected:
    void SetUp() override {
        // A floor 1 m below the camera, 4 m square, from 0 to 4 m ahead.
        feed->planes = {eng::PlaneDescription{"floor", {{0, -1, 2}, eng::Quaternion::Identity}, {4, 4}}};
        creator = &trackablesObject->Add<TestAnchorCreator>();
        creator->SetAnchorPrefab(test::NamedTemplate("Pin"));
        Frames(2);
        ASSERT_EQ(planes->trackables().size(), 1u);
    }
    // Camera-image pixels from the bottom left of the 64 x 48 frame.
    static constexpr eng::Vector2 kOnTheFloor{32, 4};
    static constexpr eng::Vector2 kAtTheSky{32, 44};

    TestAnchorCreator* creator = nullptr;
};

TEST_F(TestAnchorCreatorTest, ATouchOnAPlaneAnchorsAnInstanceThereAndATouchElsewhereDoesNothing) {
    eng::PointerInput::Get().Tap(kAtTheSky);
    Frames(1);
    EXPECT_TRUE(creator->AnchorPoints().empty());
    EXPECT_FALSE(log->Contains("Error creating anchor."));

    eng::PointerInput::Get().Tap(kOnTheFloor);
    Frames(1);
    ASSERT_EQ(creator->AnchorPoints().size(), 1u);
    eng::ARAnchor* anchor = creator->AnchorPoints()[0].Get();
    ASSERT_TRUE(anchor);
    ASSERT_FALSE(TestAnchorCreator::s_Hits.empty());
    const auto& hit = TestAnchorCreator::s_Hits.front();
    EXPECT_EQ(hit.trackableId, planes->trackables()[0]->trackableId);
    EXPECT_EQ(anchor->GetSceneObject().GetTransform().Position(), hit.pose.position);
    EXPECT_NEAR(hit.pose.position.y, -1, 1e-5f);
    EXPECT_EQ(anchor->attachedPlane, hit.trackableId);
    ASSERT_EQ(anchor->GetSceneObject().ChildCount(), 1u);
    EXPECT_EQ(anchor->GetSceneObject().Child(0).Name(), "Pin");

    // Held down, the touch is no longer beginning.
    eng::PointerInput::Get().Down(kOnTheFloor);
    Frames(3);
    EXPECT_EQ(creator->AnchorPoints().size(), 2u);
    eng::PointerInput::Get().Up(kOnTheFloor);
    Frames(1);
    EXPECT_EQ(creator->AnchorPoints().size(), 2u);

    creator->RemoveAllAnchors();
    EXPECT_TRUE(creator->AnchorPoints().empty());
    Frames(2);  // destroyed at the end of a frame, reported as removed in the next
    EXPECT_TRUE(anchors->trackables().empty());
}

TEST_F(TestAnchorCreatorTest, AHitWithoutAnAnchorIsReported) {
    eng::Destroy(*anchors);  // nothing can make anchors now
    Frames(1);
    eng::PointerInput::Get().Tap(kOnTheFloor);
    Frames(1);
    EXPECT_TRUE(creator->AnchorPoints().empty());
    EXPECT_TRUE(log->Contains(eng::LogLevel::Info, "Error creating anchor."));
}

}  // namespace
