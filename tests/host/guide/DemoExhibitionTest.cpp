// The demo museum's exhibits are found in the pixels of the AR demo visit's camera: at each stop
// of the walk the print in front of the camera is detected where the rendered world put it, and
// no print is ever reported where the world shows none.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "BuildPaths.h"
#include "engine/vision/PlanarTargetDetector.h"
#include "engine/xr/VisitWorld.h"
#include "engine/xr/WorldCameraFeed.h"

namespace {

// Loads the demo visit's world from its JSON and plays its camera through the detector, comparing
// what is detected with the world's own ground truth. DemoWorld parses the document and passes the
// visit's folder along with it, and TargetsOf turns the world's pictures into detector targets.
// Both tests then ask the feed for a frame and for the ground truth at the same time value,
// because the two are comparable only for the same moment. One test looks closely at six stops,
// the other samples the whole walk for false reports.
std::shared_ptr<const eng::VisitWorld> DemoWorld() {
    std::filesystem::path visit = std::filesystem::path(build_paths::kSourceDir) / "demo/visits/ar-visit.json";
    std::ifstream in(visit);
    std::stringstream text;
    text << in.rdbuf();
    auto doc = nlohmann::json::parse(text.str());
    std::string error;
    auto world = eng::VisitWorld::FromJson(doc.at("world"), visit.parent_path(), error);
    EXPECT_TRUE(world) << error;
    return world ? std::make_shared<const eng::VisitWorld>(std::move(*world)) : nullptr;
}

std::vector<eng::PlanarTarget> TargetsOf(const eng::VisitWorld& world) {
    std::vector<eng::PlanarTarget> targets;
    for (const auto& t : world.targets) {
        std::string error;
        // Only the picture's first level is prepared, and at(0) throws if there is none. A failed
        // preparation is reported under the target's name and the loop goes on, so one run names
        // every picture that fails.
        auto prepared = eng::PlanarTargetDetector::Prepare(t.picture->levels.at(0), t.name, t.widthM, error);
        EXPECT_TRUE(prepared.features) << t.name << ": " << error;
        targets.push_back(std::move(prepared));
    }
    return targets;
}

float Distance(eng::Vector2 a, eng::Vector2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

class DemoExhibitionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { eng::PlanarTargetDetector::SetOpenCvThreads(1); }
};

TEST_F(DemoExhibitionTest, EachExhibitIsFoundAtItsStopWhereTheWorldPutsIt) {
    auto world = DemoWorld();
    ASSERT_TRUE(world);
    eng::WorldCameraFeed feed(world);
    eng::PlanarTargetDetector detector(TargetsOf(*world));
    auto k = feed.Intrinsics();

    const std::vector<std::pair<double, std::string>> stops = {
        {2.0, "orloj"}, {5.5, "night-watchman"}, {9.0, "old-town-square"}, {12.5, "upper-gate-window"},
        {16.0, "vintage-car"}, {20.0, "city-map"}};
    for (const auto& [time, name] : stops) {
        SCOPED_TRACE(name);
        std::string error;
        auto frame = feed.FrameAt(time, error);
        ASSERT_TRUE(frame) << error;
        std::map<std::string, eng::TargetGroundTruth> truth;
        // Keyed by name so that a detection can be paired with its truth whatever order the two
        // lists come in.
        for (auto& t : feed.GroundTruthAt(time)) truth[t.name] = t;
        // A print cut off by the frame's edge would make the four-corner comparison below
        // meaningless, so the stop's time must show it whole.
        ASSERT_TRUE(truth[name].fullyInView);

        auto found = detector.Detect(*frame->image, &k);
        ASSERT_EQ(found.size(), 1u) << "only the print in front of the camera";
        EXPECT_EQ(found[0].name, name);
        // The detector's pixels start at the top-left corner of a pixel, the renderer's at its
        // centre: half a pixel apart by definition.
        for (int c = 0; c < 4; ++c)
            EXPECT_LT(Distance(found[0].corners[c], truth[name].corners[c] + eng::Vector2{0.5f, 0.5f}), 3.0f)
                << "corner " << c;
        ASSERT_TRUE(found[0].poseInCamera);
        // Only the position is compared, not the rotation.
        EXPECT_LT((found[0].poseInCamera->position - truth[name].poseInCamera.position).Magnitude(), 0.03f);
    }
}

TEST_F(DemoExhibitionTest, AlongTheWholeWalkNothingIsReportedThatIsNotInView) {
    auto world = DemoWorld();
    ASSERT_TRUE(world);
    eng::WorldCameraFeed feed(world);
    eng::PlanarTargetDetector detector(TargetsOf(*world));
    auto k = feed.Intrinsics();
    int detections = 0;
    // Steps of 0.4 s also land between the stops, for example at 2.4 and 2.8 after the stop at
    // 2.0, where prints are leaving or entering the frame.
    for (double time = 0; time <= 24.0; time += 0.4) {
        std::string error;
        auto frame = feed.FrameAt(time, error);
        ASSERT_TRUE(frame) << error;
        std::map<std::string, eng::TargetGroundTruth> truth;
        for (auto& t : feed.GroundTruthAt(time)) truth[t.name] = t;
        for (const auto& hit : detector.Detect(*frame->image, &k)) {
            ++detections;
            EXPECT_TRUE(truth[hit.name].inView) << hit.name << " reported at " << time << " s";
            // A print can be partly in view with a corner behind the camera, and such a corner has
            // no usable pixel position.
            if (truth[hit.name].inView && truth[hit.name].cornersInFront) {
                EXPECT_LT(Distance(hit.corners[0], truth[hit.name].corners[0] + eng::Vector2{0.5f, 0.5f}), 6.0f)
                    << hit.name << " at " << time << " s";
            }
        }
    }
    // The checks in the loop run only on detections, so a detector that finds nothing would pass
    // without this count.
    EXPECT_GT(detections, 20) << "the prints are found at their stops";
}

}  // namespace
