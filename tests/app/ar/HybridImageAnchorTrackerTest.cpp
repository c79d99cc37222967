/*
 * Checks how the tracker judges that an image has stopped turning and what it does with its
 * content then. One test fills the ring of rotation samples by hand and calls the rate calculation
 * on an object that is never activated. The other activates the image, turns it, lets it rest,
 * moves it again and finally disables the tracker, watching the scene's root objects for the
 * marker made from the template.
 */
#include "app/ar/HybridImageAnchorTracker.h"

#include <gtest/gtest.h>

#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/prefab/ObjectTemplate.h"
#include "tests/support/EngineFixture.h"

namespace {

std::shared_ptr<eng::ObjectTemplate> MarkerTemplate() {
    auto parsed = eng::ObjectTemplate::Parse("marker", R"({"version": 1, "root": {"name": "Marker"}})");
    EXPECT_TRUE(parsed) << (parsed.errors.empty() ? "" : parsed.errors.front().Text());
    return parsed.value;
}

class HybridImageAnchorTrackerTest : public test::EngineFixture {
protected:
    void SetUp() override {
        // The image starts inactive so that the tracker gets its content before it wakes.
        engine->Scenes().Define("S", [](eng::SceneBuilder& s) { s.Object("Image").SetActive(false); });
        scene = &engine->Scenes().LoadScene("S");
        image = &scene->Root(0);
        tracker = &image->Add<HybridImageAnchorTracker>();
        tracker->content = MarkerTemplate();
    }
    // Looks through the scene's roots, where the content is made, and skips objects already
    // destroyed.
    std::vector<eng::SceneObject*> Markers() const {
        std::vector<eng::SceneObject*> out;
        for (size_t i = 0; i < scene->RootCount(); ++i)
            if (scene->Root(i).Name() == "Marker" && scene->Root(i).IsAlive()) out.push_back(&scene->Root(i));
        return out;
    }

    eng::Scene* scene = nullptr;
    eng::SceneObject* image = nullptr;
    HybridImageAnchorTracker* tracker = nullptr;
};

TEST_F(HybridImageAnchorTrackerTest, TheRateIsTheMeanTurnOverEveryNeighbouringPairOfTheRingTheWrapPairIncluded) {
    auto yaws = [&](std::initializer_list<float> degrees) {
        tracker->samples.clear();
        for (float d : degrees) tracker->samples.push_back(eng::Quaternion::Euler(0, d, 0));
    };
    struct Case {
        const char* what;
        std::initializer_list<float> yaws;
        int start, count;
        float rate;
    };
    // Pairs run backwards from the start slot, which wraps in both directions: with four slots, 7
    // and -1 both mean slot 3. For {10, 11, 8, 9} from slot 1 the turns are 1, 1, 1 and 3 degrees,
    // so the mean is 6 / 4 = 1.5. A count of 0 must give 0 and not a division by zero.
    const Case cases[] = {
        // Pairs (3,2), (2,1), (1,0) turn 1 degree each, the wrap pair (0,3) 3 degrees.
        {"newest in slot 3", {0, 1, 2, 3}, 3, 4, 1.5f},
        {"start past the ring", {0, 1, 2, 3}, 7, 4, 1.5f},
        {"negative start", {0, 1, 2, 3}, -1, 4, 1.5f},
        {"two pairs, no wrap", {0, 1, 2, 3}, 3, 2, 1.0f},
        {"newest in slot 1", {10, 11, 8, 9}, 1, 4, 1.5f},
        {"steady", {5, 5, 5, 5}, 3, 4, 0.0f},
        // Turns below about 0.16 degrees read as none (|dot| above 0.999999): only the wrap pair's
        // 0.3 degrees counts.
        {"tiny turns", {0, 0.1f, 0.2f, 0.3f}, 3, 4, 0.3f / 4},
        {"no pairs", {0, 1}, 1, 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        yaws(c.yaws);
        EXPECT_NEAR(tracker->RateOfChangeAcrossFrames(c.start, c.count), c.rate, 2e-3f);
    }
}

TEST_F(HybridImageAnchorTrackerTest, ContentIsNeverMadeWhileTheImageTurnsAndOnceWhenItHasSettled) {
    constexpr double dt = 1.0 / 32;
    image->SetActive(true);
    // 20 degrees a second: 2 degrees a sample.
    for (int frame = 0; frame < 10 * 32; ++frame) {
        // Set before the step so that the tracker sees this frame's turn, 20 / 32 = 0.625 degrees
        // further than the last.
        image->GetTransform().localRotation =
            eng::Quaternion::Euler(0, static_cast<float>(frame) * 20.0f / 32.0f, 0);
        Step(1, dt);
        ASSERT_TRUE(Markers().empty()) << "made while turning, frame " << frame;
    }
    // The image is moved and scaled only after the turning, so the marker must take its position
    // and scale from the moment it is made.
    const eng::Quaternion settled = image->GetTransform().Rotation();
    image->GetTransform().localPosition = {1, 2, 3};
    image->GetTransform().localScale = {2, 2, 2};
    // Two degrees a sample at 20 degrees a second means a sample every 0.1 s. Half a second
    // therefore replaces about 5 of the 20 samples, while the 3 s that follow replace them all.
    RunFor(0.5, dt);  // a few steady slots: the mean still holds the older turns
    EXPECT_TRUE(Markers().empty());
    RunFor(3.0, dt);  // the window (20 samples) is steady by now
    auto markers = Markers();
    ASSERT_EQ(markers.size(), 1u);
    ASSERT_TRUE(tracker->sceneContent);
    EXPECT_EQ(tracker->sceneContent.Get(), markers[0]);
    EXPECT_EQ(markers[0]->GetTransform().Position(), eng::Vector3(1, 2, 3));
    EXPECT_EQ(markers[0]->GetTransform().localScale, eng::Vector3(2, 2, 2));
    EXPECT_EQ(markers[0]->GetTransform().Rotation(), settled);

    // It follows the image's position and keeps the rotation it was made with.
    image->GetTransform().localPosition = {4, 5, 6};
    // A large new turn neither rotates the marker, removes it nor makes a second one.
    image->GetTransform().localRotation = eng::Quaternion::Euler(0, 90, 0);
    RunFor(1.0, dt);
    EXPECT_EQ(markers[0]->GetTransform().Position(), eng::Vector3(4, 5, 6));
    EXPECT_EQ(markers[0]->GetTransform().Rotation(), settled);
    EXPECT_EQ(Markers().size(), 1u);

    // Disabling clears it.
    tracker->SetEnabled(false);
    Step(1, dt);
    EXPECT_TRUE(Markers().empty());
    // The tracker's reference must read as empty too, not only the scene.
    EXPECT_FALSE(tracker->sceneContent);
}

}  // namespace
