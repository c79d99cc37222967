/*
 * Checks the detection of known flat pictures in rendered camera frames, and the rules for which
 * pictures and outlines are acceptable. Pictures are first prepared into targets with features, a
 * detector is built from those targets, and synthetic frames with known placements are passed to
 * it. The same placements and frame settings yield the expected corners, so results are compared
 * with the geometry that produced the frame. Other tests confirm that unknown pictures go
 * unreported, that unusable input is refused with a reason, and that impossible quadrilaterals are
 * rejected.
 */
#include "engine/vision/PlanarTargetDetector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/vision/TargetFit.h"
#include "tests/engine/vision/VisionTestScene.h"

namespace {

using eng::PlanarTargetDetector;
using eng::Vector2;
using eng::Vector3;
using visiontest::FacingPose;
using visiontest::FrameSettings;
using visiontest::MakePicture;
using visiontest::Placement;

// Uses EXPECT rather than ASSERT because GoogleTest's fatal assertions return without a value and
// so need a void function. After a failure the caller still gets the target, without features.
eng::PlanarTarget Prepared(std::uint32_t seed, std::string name, std::optional<float> width = 0.5f) {
    std::string error;
    auto target = PlanarTargetDetector::Prepare(*MakePicture(seed), std::move(name), width, error);
    EXPECT_TRUE(target.features) << error;
    return target;
}

class PlanarTargetDetectorTest : public ::testing::Test {
protected:
    // Runs once before the first test of this suite; the thread count is set on the class, not on
    // one detector.
    static void SetUpTestSuite() { PlanarTargetDetector::SetOpenCvThreads(1); }
};

// One placement of the picture, handed to FacingPose at a distance of 1 m. An empty offset keeps
// the picture in the middle of the view, and the off-centre case moves it by 0.2 m and -0.12 m.
struct PoseCase {
    const char* what;
    Vector3 tilt;  // Euler degrees about the picture's own axes
    Vector3 offset;
};

// Corners within 2 pixels and the pose within 1 cm and 1 degree, for a 0.5 m picture at 1 m seen
// from straight ahead up to 45 degrees off, turned in its plane, and off the view's centre.
TEST_F(PlanarTargetDetectorTest, FindsTheCornersAndThePoseOfATiltedPicture) {
    const PoseCase cases[] = {
        {"facing", {0, 0, 0}, {}},
        {"top tilted away 30", {30, 0, 0}, {}},
        {"top tilted away 45", {45, 0, 0}, {}},
        {"top tilted toward 45", {-45, 0, 0}, {}},
        {"side turned 45", {0, 0, 45}, {}},
        {"side turned -35", {0, 0, -35}, {}},
        {"turned in its plane 90", {0, 90, 0}, {}},
        {"upside down", {0, 180, 0}, {}},
        {"tilted both ways", {25, 30, 30}, {}},
        {"off centre", {0, 0, 20}, {0.2f, -0.12f, 0}},
    };
    const auto picture = MakePicture(7);
    std::string error;
    PlanarTargetDetector detector({PlanarTargetDetector::Prepare(*picture, "poster", 0.5f, error)});
    // The target was passed straight into the detector, so its features are checked there. Without
    // them the cases below could only fail, and the reason would be lost.
    ASSERT_TRUE(detector.Targets()[0].features) << error;
    const FrameSettings settings{.backgroundSeed = 99};
    // Derived from the same settings as the rendered frames. Intrinsics that did not match the
    // frame would shift the pose even with perfect corners.
    const auto intrinsics = visiontest::IntrinsicsOf(settings);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Placement placement{picture, 0.5f, FacingPose(1.0f, c.tilt, c.offset)};
        const auto frame = visiontest::RenderFrame(settings, {placement});
        const auto found = detector.Detect(*frame, &intrinsics);
        // Fatal on purpose, since the lines below index the first result.
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].name, "poster");
        const auto expected = visiontest::ExpectedCorners(settings, placement);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(found[0].corners[i].x, expected[i].x, 2.0) << "corner " << i;
            EXPECT_NEAR(found[0].corners[i].y, expected[i].y, 2.0) << "corner " << i;
        }
        ASSERT_TRUE(found[0].poseInCamera);
        // The position is in metres, and its scale comes from the width of 0.5 given to Prepare: a
        // wrong width would place the picture at a wrong distance.
        EXPECT_LT((found[0].poseInCamera->position - placement.poseInCamera.position).Magnitude(), 0.01f)
            << found[0].poseInCamera->position;
        EXPECT_LT(eng::Quaternion::Angle(found[0].poseInCamera->rotation, placement.poseInCamera.rotation), 1.0f);
        EXPECT_GE(found[0].inliers, 20);
        EXPECT_GE(found[0].imagePoints.size(), 15u);
        // Image points and reference points are parallel lists in which equal indices form a pair,
        // so their sizes must agree.
        EXPECT_EQ(found[0].imagePoints.size(), found[0].referencePoints.size());
    }
}

// Which of several pictures shows, each at its own place; the others stay unreported.
TEST_F(PlanarTargetDetectorTest, TellsTheLibrarysPicturesApart) {
    std::vector<eng::PlanarTarget> targets;
    std::vector<std::shared_ptr<eng::Image>> pictures;
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        // The pictures are kept next to the targets because two of them are drawn into the frame
        // later.
        pictures.push_back(MakePicture(seed));
        std::string error;
        targets.push_back(PlanarTargetDetector::Prepare(*pictures.back(), "p" + std::to_string(seed), 0.4f, error));
    }
    PlanarTargetDetector detector(targets);
    const FrameSettings settings;
    // Seeds start at 1 and indices at 0, so pictures[2] is "p3" and pictures[9] is "p10". Their
    // centres are 0.44 m apart and each is 0.4 m wide, so they do not overlap.
    const std::vector<Placement> shown = {{pictures[2], 0.4f, FacingPose(1.0f, {10, 0, 0}, {-0.22f, 0.1f, 0})},
                                          {pictures[9], 0.4f, FacingPose(1.0f, {0, 0, -20}, {0.22f, -0.1f, 0})}};
    const auto frame = visiontest::RenderFrame(settings, shown);
    const auto found = detector.Detect(*frame, nullptr);
    ASSERT_EQ(found.size(), 2u);
    // The library and the list of placements both have p3 before p10, and the results are expected
    // in that order.
    EXPECT_EQ(found[0].name, "p3");
    EXPECT_EQ(found[1].name, "p10");
    EXPECT_FALSE(found[0].poseInCamera);  // no intrinsics, no pose
    const auto expected = visiontest::ExpectedCorners(settings, shown[1]);
    EXPECT_NEAR(found[1].corners[2].x, expected[2].x, 2.0);
    EXPECT_NEAR(found[1].corners[2].y, expected[2].y, 2.0);
}

// Look-alike pictures (the same style, not in the library) and cluttered empty scenes, over many
// frames: nothing is reported.
TEST_F(PlanarTargetDetectorTest, ReportsNothingInScenesWithoutItsPictures) {
    std::vector<eng::PlanarTarget> targets;
    for (std::uint32_t seed = 1; seed <= 10; ++seed) targets.push_back(Prepared(seed, "p" + std::to_string(seed)));
    PlanarTargetDetector detector(targets);
    int reported = 0;
    // Odd frames show background alone. Even ones add a look-alike, and every fourth frame a
    // second, smaller one. Seeds from 5000 and 9000 up stay clear of the library's 1 to 10.
    for (std::uint32_t i = 0; i < 200; ++i) {
        FrameSettings settings{.backgroundSeed = 1000 + i, .noiseSeed = i + 1};
        std::vector<Placement> shown;
        if (i % 2 == 0) {
            // Across the frames the distance runs from 1.0 to 1.38 m and the tilt from -25 to 23
            // degrees. The remainder is cast to float before 25 is subtracted, as the unsigned
            // result would wrap below zero.
            shown.push_back({MakePicture(5000 + i), 0.5f, FacingPose(1.0f + 0.01f * static_cast<float>(i % 40),
                                                                     {static_cast<float>(i % 50) - 25, 0, 10})});
            if (i % 4 == 0) shown.push_back({MakePicture(9000 + i), 0.3f, FacingPose(1.5f, {}, {0.3f, 0.1f, 0})});
        }
        const auto frame = visiontest::RenderFrame(settings, shown);
        const auto intrinsics = visiontest::IntrinsicsOf(settings);
        const auto found = detector.Detect(*frame, &intrinsics);
        reported += static_cast<int>(found.size());
        // A non-fatal failure for each false find, so one run lists all of them with frame, name
        // and inlier count.
        for (const auto& f : found) ADD_FAILURE() << "frame " << i << ": " << f.name << " with " << f.inliers << " inliers";
    }
    EXPECT_EQ(reported, 0);
}

struct PictureCase {
    const char* what;
    std::shared_ptr<eng::Image> picture;
    std::optional<float> width;
    const char* error;  // a part of the reason, or null when the picture is fine
};

TEST_F(PlanarTargetDetectorTest, PrepareChecksThePictureAndTheWidth) {
    // A missing width is accepted, while a given one must be finite and above zero. NaN and
    // infinity have their own rows because neither is caught by a check for width <= 0.
    const PictureCase cases[] = {
        {"fine", MakePicture(3), 0.4f, nullptr},
        {"no width", MakePicture(3), std::nullopt, nullptr},
        {"empty", std::make_shared<eng::Image>(), 0.4f, "empty"},
        {"tiny", MakePicture(3, 24, 24), 0.4f, "too small"},
        {"plain", visiontest::PlainPicture(400, 300), 0.4f, "too plain"},
        {"too wide", std::make_shared<eng::Image>(4097, 40, eng::PixelFormat::Grey8), 0.4f, "too large"},
        {"too many pixels", std::make_shared<eng::Image>(4096, 4097, eng::PixelFormat::Grey8), 0.4f, "too large"},
        {"zero width", MakePicture(3), 0.0f, "width"},
        {"negative width", MakePicture(3), -0.3f, "width"},
        {"NaN width", MakePicture(3), std::numeric_limits<float>::quiet_NaN(), "width"},
        {"infinite width", MakePicture(3), std::numeric_limits<float>::infinity(), "width"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh for every case, so a reason left by an earlier picture cannot satisfy a later
        // check.
        std::string error;
        const auto target = PlanarTargetDetector::Prepare(*c.picture, "x", c.width, error);
        if (!c.error) {
            EXPECT_TRUE(target.features) << error;
            EXPECT_EQ(error, "");
        } else {
            // A refused picture yields a target without features, and the reason has to contain
            // the expected words; the rest of the wording is free.
            EXPECT_FALSE(target.features);
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
}

// Outlines a flat picture cannot show: mirrored, folded, a sliver, tiny.
TEST(TargetFitTest, RejectsOutlinesNoPictureShows) {
    using Quad = std::array<Vector2, 4>;
    // Corners are in pixels of a 640 x 480 image with y pointing down, listed in the picture's own
    // order from its top left round by its top right. That order carries the sense of rotation,
    // which is how a mirrored outline differs from a turned one.
    struct Case {
        const char* what;
        Quad corners;
        bool plausible;
    };
    // By the shoelace formula the square and the upside-down outline both have a signed area of
    // +40000, the mirrored one -40000 and the bow tie 0, as its halves cancel. In the concave
    // outline the third corner lies inside the triangle of the other three. The last but one has a
    // top side of 500 px against a bottom side of 10.
    const Case cases[] = {
        {"square", {{{100, 100}, {300, 100}, {300, 300}, {100, 300}}}, true},
        {"in perspective", {{{120, 100}, {280, 130}, {290, 270}, {110, 300}}}, true},
        {"turned upside down", {{{300, 300}, {100, 300}, {100, 100}, {300, 100}}}, true},
        {"mirrored", {{{300, 100}, {100, 100}, {100, 300}, {300, 300}}}, false},
        {"folded (a bow tie)", {{{100, 100}, {300, 300}, {300, 100}, {100, 300}}}, false},
        {"concave", {{{100, 100}, {300, 100}, {150, 150}, {100, 300}}}, false},
        {"a sliver", {{{100, 100}, {500, 104}, {500, 108}, {100, 112}}}, false},
        {"tiny", {{{100, 100}, {110, 100}, {110, 110}, {100, 110}}}, false},
        {"one side far longer", {{{100, 100}, {600, 100}, {340, 160}, {330, 160}}}, false},
        {"NaN", {{{100, 100}, {300, 100}, {300, std::numeric_limits<float>::quiet_NaN()}, {100, 300}}}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(eng::TargetFit::PlausibleOutline(c.corners, 640, 480), c.plausible) << c.what;
}

}  // namespace
