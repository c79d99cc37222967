// The tracker's small parts: cleared content, log text, the pixel box, the scan geometry, the
// smoothing of a ring of candidates, and a marker's corners.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "app/qr/AABB.h"
#include "app/qr/Helpers.h"
#include "app/qr/NewQRCodeTracker.h"
#include "app/qr/PoseSmoothing.h"
#include "app/qr/QRMarkerInfo.h"

namespace {

using eng::Quaternion;
using eng::Vector3;
using QRHarbor::AABB;
using QRHarbor::Helpers;
using QRHarbor::NewQRCodeTracker;
using QRHarbor::PoseResult;
using QRHarbor::PoseSmoothing;

// Slashes cut the text into pieces: "a/b/ /\t/" gives "a", "b", a space, a tab and an empty piece,
// so "b" is the last one with visible content.
TEST(HelpersTest, ClearContentIsTheLastPieceThatIsNotBlank) {
    const struct {
        const char* text;
        const char* cleared;
    } cases[] = {
        {"https://museum.example/exhibits/A12/", "A12"},
        {"https://museum.example/exhibits/A12", "A12"},
        {"A12", "A12"},
        {"a/b/ /\t/", "b"},
        {"///", ""},
        {" / ", " "},  // all blank: the first piece
        {"", ""},
        {"x//y", "y"},
        {" lead/trail ", "trail "},  // pieces are kept as they are, only tested for blankness
    };
    // The input goes into the message because several rows expect "A12", and the result alone
    // would not tell which one failed.
    for (const auto& c : cases) EXPECT_EQ(Helpers::GetClearContent(c.text), c.cleared) << c.text;
}


// The four numbers are two corners, the smaller x and y first, and each number is scaled on its
// own.
TEST(AABBTest, ScalingTruncatesEachNumberTowardZero) {
    const AABB box{40, 670, 1040, 1670};
    EXPECT_EQ(box / 2.0f, (AABB{20, 335, 520, 835}));
    EXPECT_EQ(box / 3.0f, (AABB{13, 223, 346, 556}));
    // -3.5 becomes -3 where flooring would give -4, so negative coordinates also move toward zero.
    EXPECT_EQ((AABB{-7, -3, 7, 3}) / 2.0f, (AABB{-3, -1, 3, 1}));
    // Scaling back does not undo the truncation: 670 / 3 was cut to 223, and 223 * 3 is 669.
    EXPECT_EQ((AABB{13, 223, 346, 556}) * 3.0f, (AABB{39, 669, 1038, 1668}));
    // Converting a float this large straight to int is undefined in C++, so the result has to be
    // clamped; NaN, which has no integer value either, must become 0.
    EXPECT_EQ((AABB{1, 1, 1, 1}) * 1e30f, (AABB{INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}));
    EXPECT_EQ((AABB{1, 1, 1, 1}) / std::numeric_limits<float>::quiet_NaN(), (AABB{0, 0, 0, 0}));
    EXPECT_EQ(box.w(), 1000);
    EXPECT_EQ(box.h(), 1000);
    // The true width is 2^32 - 1, which no int holds; it must saturate instead of wrapping to -1.
    EXPECT_EQ((AABB{INT32_MIN, 0, INT32_MAX, 0}).w(), INT32_MAX);
}

TEST(AABBTest, TextForm) {
    EXPECT_EQ((AABB{20, 335, 520, 835}).ToString(), "x: 20, y: 335, w: 500, h: 500");
    // The height is the second y minus the first, 0 - 2, so an inverted box prints a negative size
    // and is not reordered.
    EXPECT_EQ((AABB{-4, 2, 1, 0}).ToString(), "x: -4, y: 2, w: 5, h: -2");
}

// The resolution limits the pixel count of the reduced square: 1000 * 1000 / 250000 is 4, and its
// root gives the factor 2. A 400 x 400 square has 160000 pixels, under the limit, so its factor
// stays 1.
TEST(ScanGeometryTest, TheCentredSquareAndItsReduction) {
    const struct {
        int screenW, screenH, width;
        float resolution;
        AABB area, box;
        float factor;
        int clamped, targetW, targetH;
    } cases[] = {
        // A 1080 x 2340 phone with the defaults: 1000 x 1000 screen pixels, 500 x 500 for the decoder.
        {1080, 2340, 1000, 250000, {40, 670, 1040, 1670}, {20, 335, 520, 835}, 2.0f, 1000, 540, 1170},
        // 720p landscape: the square is clamped to the height and reduced by 1.44; in float, 720 / 1.44
        // is just below 500, so truncation keeps 499 rows.
        {1280, 720, 1000, 250000, {279, 0, 999, 718}, {194, 0, 694, 499}, 1.44f, 720, 889, 500},
        // Small enough already: no reduction.
        {1080, 2340, 400, 250000, {340, 970, 740, 1370}, {340, 970, 740, 1370}, 1.0f, 400, 1080, 2340},
    };
    for (const auto& c : cases) {
        // ScanGeometry writes the clamped width back through this argument, so each row passes a
        // copy.
        int width = c.width;
        std::string problem;
        const auto g = NewQRCodeTracker::ScanGeometry(c.screenW, c.screenH, width, c.resolution, problem);
        ASSERT_TRUE(g) << problem;
        EXPECT_EQ(width, c.clamped);
        EXPECT_EQ(g->box, c.box) << g->box.ToString();
        EXPECT_NEAR(g->factor, c.factor, 1e-5);
        // The area is the truncated box scaled up again, not the square first cut from the screen:
        // 280 / 1.44 is cut to 194, and 194 * 1.44 gives 279.
        EXPECT_EQ(g->area.w(), (c.box * g->factor).w());
        // Unlike the box, the target size is not truncated: 1280 / 1.44 is 888.9 and must give
        // 889.
        EXPECT_EQ(g->targetWidth, c.targetW);
        EXPECT_EQ(g->targetHeight, c.targetH);
        EXPECT_EQ(g->area, c.area) << g->area.ToString();
    }
}

// Scan rows count downward while screen y grows upward, so y is taken from the area's upper edge:
// 1670 - 400 * 2 = 870, and x is 40 + 100 * 2 = 240.
TEST(ScanGeometryTest, ScanPixelsMapToTheScreenWithTheirOriginAtTheTop) {
    int width = 1000;
    std::string problem;
    const auto g = NewQRCodeTracker::ScanGeometry(1080, 2340, width, 250000, problem);
    ASSERT_TRUE(g);
    const auto topLeft = NewQRCodeTracker::ScanPixelToScreen(*g, {0, 0});
    EXPECT_FLOAT_EQ(topLeft.x, 40);
    EXPECT_FLOAT_EQ(topLeft.y, 1670);
    const auto p = NewQRCodeTracker::ScanPixelToScreen(*g, {100, 400});
    EXPECT_FLOAT_EQ(p.x, 240);
    EXPECT_FLOAT_EQ(p.y, 870);
}

TEST(ScanGeometryTest, SettingsThatLeaveNothingToScanAreRefused) {
    const struct {
        int screenW, screenH, width;
        float resolution;
        const char* problem;
    } cases[] = {
        {1080, 2340, 0, 250000, "scanPixelWidth must be above 0, not 0"},
        {1080, 2340, -3, 250000, "scanPixelWidth must be above 0, not -3"},
        {1080, 2340, 1000, 0, "maxScanResolution must be above 0, not 0"},
        {1080, 2340, 1000, -1, "maxScanResolution must be above 0, not -1"},
        {1080, 2340, 1000, std::numeric_limits<float>::infinity(), "maxScanResolution must be above 0, not inf"},
        {0, 2340, 1000, 250000, "the screen has no pixels (0 x 2340)"},
    };
    for (const auto& c : cases) {
        int width = c.width;
        std::string problem;
        EXPECT_FALSE(NewQRCodeTracker::ScanGeometry(c.screenW, c.screenH, width, c.resolution, problem));
        EXPECT_EQ(problem, c.problem);
        EXPECT_EQ(width, c.width);  // nothing stored back
    }
}

// The corners lie in the xz plane around the position and ignore the rotation, so the spread in
// these tests comes from positions alone.
PoseResult Candidate(Vector3 position, float weight, float cornerSpread = 0.05f, Quaternion rotation = Quaternion::Identity) {
    PoseResult r;
    r.pose.position = position;
    r.pose.rotation = rotation;
    r.weight = weight;
    const Vector3 d[4] = {{-1, 0, 1}, {-1, 0, -1}, {1, 0, -1}, {1, 0, 1}};
    for (int i = 0; i < 4; ++i) r.corners[i] = position + d[i] * cornerSpread;
    return r;
}

// Slots left at their defaults do not count as candidates; with none filled, the spread is NaN and
// not 0, which would look like perfect agreement.
TEST(PoseSmoothingTest, AnEmptyRingHasNoSpread) {
    std::vector<PoseResult> ring(5);
    const auto s = PoseSmoothing::SmoothedOptimized(ring);
    EXPECT_TRUE(std::isnan(s.spread));
}

TEST(PoseSmoothingTest, OneCandidateIsThePoseWithNoSpread) {
    std::vector<PoseResult> ring(5);
    ring[3] = Candidate({1, 2, 3}, 0.5f);
    const auto s = PoseSmoothing::SmoothedOptimized(ring);
    EXPECT_FLOAT_EQ(s.spread, 0);
    EXPECT_EQ(s.pose.position, Vector3(1, 2, 3));
}

TEST(PoseSmoothingTest, TheSpreadIsTheRmsOfCornerDeviationsAndOutliersAreLeftOut) {
    std::vector<PoseResult> ring(6);
    ring[0] = Candidate({0, 0, 0}, 1);
    ring[1] = Candidate({0.002f, 0, 0}, 1);
    ring[2] = Candidate({0.001f, 0, 0}, 2);
    ring[4] = Candidate({0.2f, 0, 0}, 1, 0.05f, Quaternion::AngleAxis(40, Vector3::Up));  // far off
    const auto s = PoseSmoothing::SmoothedOptimized(ring);
    // Mean corners are offset by 0.05125 along x; deviations 4 * |x - 0.05125|.
    const float mean = (0 + 0.002f + 0.001f + 0.2f) / 4;
    // All four corners of a candidate shift by the same x, hence the factor 4. The mean here is
    // unweighted, although ring[2] has weight 2.
    const float devs[] = {4 * mean, 4 * (mean - 0.002f), 4 * (mean - 0.001f), 4 * (0.2f - mean)};
    float sum = 0;
    for (float d : devs) sum += d * d;
    // The deviations are about 0.203, 0.195, 0.199 and 0.597, so the spread is about 0.345 and
    // only ring[4] lies above it.
    EXPECT_NEAR(s.spread, std::sqrt(sum / 4), 1e-5);
    // The outlier's deviation is above the spread: the pose is the weighted mean of the others.
    EXPECT_NEAR(s.pose.position.x, (0 * 1 + 0.002f * 1 + 0.001f * 2) / 4, 1e-6);
    // The three candidates kept are unrotated, so any trace of the outlier's 40 degrees would show
    // here.
    EXPECT_LT(Quaternion::Angle(s.pose.rotation, Quaternion::Identity), 1e-3f);
}

// The mean x is 0.1, the deviations are 0.4, 0.4 and 0.8, and the spread is about 0.57. By default
// the third candidate is dropped; at confidence 10 it stays and pulls x to 0.3 / 3.
TEST(PoseSmoothingTest, ConfidenceWidensTheInliers) {
    std::vector<PoseResult> ring(3);
    ring[0] = Candidate({0, 0, 0}, 1);
    ring[1] = Candidate({0, 0, 0}, 1);
    ring[2] = Candidate({0.3f, 0, 0}, 1);
    EXPECT_NEAR(PoseSmoothing::SmoothedOptimized(ring).pose.position.x, 0, 1e-6);
    EXPECT_NEAR(PoseSmoothing::SmoothedOptimized(ring, 10).pose.position.x, 0.1f, 1e-6);
}

TEST(PoseSmoothingTest, AngleIsZeroForNearlyEqualRotations) {
    // The cosine of half this angle differs from 1 by about 4e-9, less than a float can show, so
    // the result must be exactly 0.
    EXPECT_EQ(PoseSmoothing::AngleDegrees(Quaternion::Identity, Quaternion::AngleAxis(0.01f, Vector3::Up)), 0);
    EXPECT_NEAR(PoseSmoothing::AngleDegrees(Quaternion::Identity, Quaternion::AngleAxis(30, Vector3::Up)), 30, 1e-3);
}

TEST(QRMarkerInfoTest, AFreshMarkerAndItsCorners) {
    QRHarbor::QRMarkerInfo marker("https://museum.example/exhibits/A12/", 40);
    EXPECT_EQ(marker.content, "A12");
    EXPECT_EQ(marker.samples.size(), 40u);
    EXPECT_EQ(marker.pointer, 0);
    // This is the largest float, so no finite spread compares greater than it.
    EXPECT_EQ(marker.registeredStdDev, 3.4028235e38f);
    EXPECT_FALSE(marker.activelyTracked);
    for (const auto& s : marker.samples) EXPECT_EQ(s.weight, 0);
    // Half the width is 0.1, which puts the corners at x = 1 ± 0.1 and y = ± 0.1. They run left to
    // right, upper row first, and not around the outline.
    marker.width = 0.2f;
    marker.pose.position = {1, 0, 0};
    const auto c = marker.GetWorldCorners();
    // Up is +y and right +x for the identity pose: two corners above, two below the code's plane.
    EXPECT_LT(Vector3::Distance(c[0], Vector3(0.9f, 0.1f, 0)), 1e-6f);
    EXPECT_LT(Vector3::Distance(c[1], Vector3(1.1f, 0.1f, 0)), 1e-6f);
    EXPECT_LT(Vector3::Distance(c[2], Vector3(0.9f, -0.1f, 0)), 1e-6f);
    EXPECT_LT(Vector3::Distance(c[3], Vector3(1.1f, -0.1f, 0)), 1e-6f);
}

}  // namespace
