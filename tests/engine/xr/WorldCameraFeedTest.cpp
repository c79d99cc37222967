/*
 * Builds small synthetic museum worlds, renders them through the camera feed and compares frames,
 * ground truth and depth with geometry worked out separately in the tests. A test fills a shared
 * world, hands it to a feed and then asks that feed about chosen times. The helpers at the top
 * keep the scene a uniform grey, so a pixel that differs comes from the picture under test. Image
 * points follow one convention throughout: pixel centres lie at whole-number coordinates. Lens and
 * light faults are switched on only where determinism or code reading is tested.
 */
#include "engine/xr/WorldCameraFeed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include <nlohmann/json.hpp>

#include "engine/qr/QrDecoder.h"

namespace {

using eng::Pose;
using eng::Quaternion;
using eng::Vector2;
using eng::Vector3;

// A picture of four saturated quadrants (red top-left, green top-right, blue bottom-right, yellow
// bottom-left), so that a mirrored or turned warp shows.
constexpr std::array<std::array<uint8_t, 3>, 4> kQuadrants{
    {{230, 20, 20}, {20, 230, 20}, {20, 20, 230}, {230, 230, 20}}};

// The quadrant index runs clockwise from top-left, the same order in which the ground truth lists
// corners, so one loop index serves both. With an odd size the middle column and row go to the
// right and bottom quadrants, since width / 2 rounds down.
eng::Image QuadrantPicture(int width, int height) {
    eng::Image image(width, height, eng::PixelFormat::Rgb24);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool right = x >= width / 2, bottom = y >= height / 2;
            const auto& c = kQuadrants[bottom ? (right ? 2 : 3) : (right ? 1 : 0)];
            std::copy(c.begin(), c.end(), image.Row(y) + 3 * x);
        }
    }
    return image;
}

// Only the width is given in metres; the height follows from the pixel aspect ratio. The default
// 400 x 300 picture at 0.5 m wide is therefore 0.375 m high, a ratio the corner test repeats by
// hand.
eng::WorldPicture WorldPictureAt(std::string name, float widthM, Pose pose, int width = 400, int height = 300) {
    eng::WorldPicture picture;
    picture.name = std::move(name);
    picture.widthM = widthM;
    picture.pose = pose;
    picture.picture =
        std::make_shared<const eng::FramePicture>(eng::FramePicture::From(QuadrantPicture(width, height)));
    return picture;
}

// A flat grey room, no lens faults: what a test sees is the warp alone.
std::shared_ptr<eng::VisitWorld> PlainWorld(Pose camera) {
    // A single path key makes the camera stand still at every time. Wall and floor share one
    // colour and clutter is zero, so tests may compare against 128 grey with a tolerance of 2
    // wherever nothing is drawn.
    auto world = std::make_shared<eng::VisitWorld>();
    world->intrinsics = eng::CameraIntrinsics::FromVerticalFov(640, 480, 60);
    world->path = {{0, camera}};
    world->background.wall = world->background.floor = {128, 128, 128, 255};
    world->background.clutter = 0;
    world->background.textureSize = 64;
    return world;
}

// A picture on a wall 1 m ahead, its face toward a camera at the origin that looks along +z.
Pose WallPicture(Vector3 position, float yawDegrees = 0, float tiltDegrees = 0) {
    // A picture lies in its local x-z plane with its normal along +y. The -90 degree turn about x
    // is applied first: it stands the picture up, top edge upward and normal toward -z. Yaw and
    // tilt then act on the standing picture, so a yaw of 180 shows its back to a camera at the
    // origin.
    return {position, Quaternion::Euler(tiltDegrees, yawDegrees, 0) * Quaternion::Euler(-90, 0, 0)};
}

// Rounding to the nearest whole number picks the pixel whose centre is closest. There is no bounds
// check, so callers must pass a point inside a three-byte-per-pixel image.
std::array<uint8_t, 3> PixelAt(const eng::Image& image, Vector2 p) {
    const int x = static_cast<int>(std::lround(p.x)), y = static_cast<int>(std::lround(p.y));
    const uint8_t* px = image.Row(y) + 3 * x;
    return {px[0], px[1], px[2]};
}

// The tolerance applies to each channel separately, not to a summed distance. The bytes are
// promoted to int before subtracting, so 20 - 230 gives -210 rather than wrapping around.
bool Near(const std::array<uint8_t, 3>& a, const std::array<uint8_t, 3>& b, int tolerance) {
    for (int i = 0; i < 3; ++i) {
        if (std::abs(a[i] - b[i]) > tolerance) return false;
    }
    return true;
}

// GoogleTest finds PrintTo by argument-dependent lookup and prints the case's description instead
// of its raw bytes.
struct ViewCase {
    const char* what;
    Pose target;
    Pose camera;
    friend void PrintTo(const ViewCase& c, std::ostream* out) { *out << c.what; }
};

class WorldCameraFeedGroundTruthTest : public testing::TestWithParam<ViewCase> {};

// The corners the feed reports are those of an independent projection of the picture's corners,
// and the rendered pixels at each quadrant's centre carry that quadrant's colour.
TEST_P(WorldCameraFeedGroundTruthTest, CornersAgreeWithTheProjectionAndPixelsCarryThePicture) {
    const ViewCase& c = GetParam();
    auto world = PlainWorld(c.camera);
    world->targets.push_back(WorldPictureAt("painting", 0.5f, c.target));
    eng::WorldCameraFeed feed(world);

    std::string error;
    auto frame = feed.FrameAt(0.0, error);
    ASSERT_TRUE(frame) << error;
    ASSERT_EQ(frame->image->Width(), 640);
    ASSERT_EQ(frame->image->Format(), eng::PixelFormat::Rgb24);
    const auto truths = feed.GroundTruthAt(0.0);
    ASSERT_EQ(truths.size(), 1u);
    const eng::TargetGroundTruth& truth = truths[0];
    // This has to be an ASSERT: the pixel reads below index the image at projected points, which
    // is valid only when the whole picture is in view.
    ASSERT_TRUE(truth.fullyInView && truth.inView && truth.cornersInFront && truth.facesCamera) << c.what;

    // Half sizes in metres: 0.25 wide and 0.1875 high. Local +z is the picture's top, so the list
    // starts at top-left and goes clockwise like kQuadrants.
    const float hw = 0.25f, hh = 0.25f * 300 / 400;
    const std::array<Vector3, 4> local{{{-hw, 0, hh}, {hw, 0, hh}, {hw, 0, -hh}, {-hw, 0, -hh}}};
    for (int i = 0; i < 4; ++i) {
        Vector2 expected;
        ASSERT_TRUE(
            world->intrinsics.Project(c.camera.InverseTransformPoint(c.target.TransformPoint(local[i])), expected));
        EXPECT_NEAR(truth.corners[i].x, expected.x, 1e-3) << c.what << " corner " << i;
        EXPECT_NEAR(truth.corners[i].y, expected.y, 1e-3) << c.what << " corner " << i;
    }
    // Composing the inverse camera pose with the target pose takes picture coordinates to world
    // and then to camera coordinates; the order cannot be swapped.
    const Pose inCamera = c.camera.Inverse() * c.target;
    EXPECT_LT(Vector3::Distance(truth.poseInCamera.position, inCamera.position), 1e-5f);
    EXPECT_LT(Quaternion::Angle(truth.poseInCamera.rotation, inCamera.rotation), 0.01f);

    // Halving a corner's offset gives the centre of its quadrant, for instance (-0.125, 0,
    // 0.09375) for the first. A tolerance of 12 absorbs resampling but cannot confuse two
    // quadrants, as their colours differ by 210 in at least one channel.
    for (int q = 0; q < 4; ++q) {
        Vector2 centre;
        ASSERT_TRUE(world->intrinsics.Project(c.camera.InverseTransformPoint(c.target.TransformPoint(local[q] * 0.5f)),
                                              centre));
        EXPECT_TRUE(Near(PixelAt(*frame->image, centre), kQuadrants[q], 12)) << c.what << " quadrant " << q;
    }
    // Just outside each corner (away from the picture's centre) is the grey wall.
    Vector2 middle;
    ASSERT_TRUE(world->intrinsics.Project(c.camera.InverseTransformPoint(c.target.position), middle));
    for (int i = 0; i < 4; ++i) {
        // Three pixels outward clears the blended edge of the warp, so a picture drawn slightly
        // too large fails here even when its quadrant centres are right.
        const Vector2 outward = (truth.corners[i] - middle).Normalized() * 3.0f;
        EXPECT_TRUE(Near(PixelAt(*frame->image, truth.corners[i] + outward), {128, 128, 128}, 2))
            << c.what << " corner " << i;
    }
}

// The last view sets the lower limit of size: the focal length is 240 / tan(30 degrees), about 416
// pixels, so 0.5 m at 6 m spans about 35 pixels and a quadrant about 17 x 13. Its centre still
// lies several pixels from any colour edge.
INSTANTIATE_TEST_SUITE_P(
    Views, WorldCameraFeedGroundTruthTest,
    testing::Values(ViewCase{"face on at 1 m", WallPicture({0, 0, 1}), Pose::Identity()},
                    ViewCase{"turned 45 degrees", WallPicture({0, 0, 1}, 45), Pose::Identity()},
                    ViewCase{"tilted back 40 degrees", WallPicture({0, 0, 1.2f}, 0, 40), Pose::Identity()},
                    ViewCase{"off centre and far", WallPicture({0.6f, -0.3f, 2.5f}, -20), Pose::Identity()},
                    ViewCase{"camera rolled and moved",
                             WallPicture({1, 1.5f, 3}),
                             {{0.8f, 1.3f, 1.8f}, Quaternion::Euler(5, 10, 30)}},
                    ViewCase{"small picture far away", WallPicture({0, 0, 6}), Pose::Identity()}));

// Changes the given world in place and returns the same reference. The path is replaced by a
// two-second move, so frames at different times show different views as well as different noise.
eng::VisitWorld& WithLensFaults(eng::VisitWorld& world) {
    world.background.clutter = 0.7f;
    world.background.textureSize = 256;
    world.light = {.ambient = 6, .gain = 0.9f, .gradient = {0.3f, -0.2f}};
    world.lens = {.blur = 0.8f, .noise = 4, .jpegQuality = 80};
    world.path = {{0, Pose::Identity()}, {2, {{0.4f, 0, 0.2f}, Quaternion::Euler(0, 20, 0)}}};
    world.targets.push_back(WorldPictureAt("painting", 0.5f, WallPicture({0, 0, 1.5f}, 10)));
    return world;
}

TEST(WorldCameraFeedTest, TheSameTimeGivesTheSameBytesAndAnotherSeedOtherNoise) {
    auto world = PlainWorld(Pose::Identity());
    WithLensFaults(*world);
    world->seed = 7;
    // The copy is taken after the faults are set, so the two worlds differ in nothing but their
    // seed and any difference in bytes comes from it.
    auto reseeded = std::make_shared<eng::VisitWorld>(*world);
    reseeded->seed = 8;
    eng::WorldCameraFeed first(world), second(world), other(reseeded);

    std::string error;
    for (double t : {0.0, 0.5, 1.25, 1.9}) {
        auto a = first.FrameAt(t, error);
        auto b = second.FrameAt(t, error);
        ASSERT_TRUE(a && b) << error;
        EXPECT_EQ(a->image->Pixels(), b->image->Pixels()) << "t = " << t;
        EXPECT_EQ(a->index, b->index);
        EXPECT_TRUE(a->pose == b->pose);
        auto c = other.FrameAt(t, error);
        ASSERT_TRUE(c) << error;
        EXPECT_NE(a->image->Pixels(), c->image->Pixels()) << "t = " << t;
    }
    // Asked again after later frames, and at another time within the same frame: still the same.
    auto again = first.FrameAt(0.5, error);
    // Half a frame past 0.5 s is position 15.5 at 30 frames per second. The feed rounds down to
    // frame 15 and reports that frame's start, 0.5, as its time, not the time asked for.
    auto within = second.FrameAt(0.5 + 0.5 / 30, error);
    ASSERT_TRUE(again && within);
    EXPECT_EQ(again->image->Pixels(), within->image->Pixels());
    EXPECT_EQ(again->index, 15u);
    EXPECT_DOUBLE_EQ(within->time, 0.5);
    // 7.0 / 30 has no exact double, so the index must absorb rounding error: a product a hair
    // below 7, simply truncated, would give frame 6.
    EXPECT_EQ(first.FrameIndexAt(7.0 / 30), 7u) << "k / fps is frame k, not k - 1";
}

TEST(WorldCameraFeedTest, TheCameraFollowsItsPathAndStopsAtItsEnds) {
    auto world = PlainWorld(Pose::Identity());
    const Quaternion turned = Quaternion::Euler(0, 90, 0);
    // The keys start at 1 s and end at 3 s inside a 5 s feed, which leaves a stretch on each side
    // where the pose has to hold. At 2 s the camera is halfway: position (1, 0, 2), yaw 45.
    world->path = {{1, {{0, 0, 0}, Quaternion::Identity}}, {3, {{2, 0, 4}, turned}}};
    world->duration = 5;
    eng::WorldCameraFeed feed(world);
    std::string error;
    struct Case {
        double t;
        Vector3 position;
        float yaw;
    };
    // All these times fall on whole frames at 30 per second (4.5 s is frame 135), so rounding down
    // to a frame start does not shift the expected pose.
    for (const Case& c : {Case{0, {0, 0, 0}, 0}, Case{1, {0, 0, 0}, 0}, Case{2, {1, 0, 2}, 45}, Case{3, {2, 0, 4}, 90},
                          Case{4.5, {2, 0, 4}, 90}}) {
        auto frame = feed.FrameAt(c.t, error);
        ASSERT_TRUE(frame) << error;
        EXPECT_TRUE(frame->pose.position == c.position) << "t = " << c.t;
        EXPECT_LT(Quaternion::Angle(frame->pose.rotation, Quaternion::Euler(0, c.yaw, 0)), 0.05f) << "t = " << c.t;
    }
    // The duration is exclusive: 5 s is already past the end. No frame with an empty error means
    // the feed is over, while a refused time gives no frame and a message.
    EXPECT_FALSE(feed.FrameAt(5, error));
    EXPECT_EQ(error, "") << "the end of the feed is no error";
    // NaN fails every ordered comparison, and 1e300 is finite but far too large for an integer
    // frame index, so a plain test for negative times would let both through.
    for (double bad : {-1.0, std::nan(""), 1e300}) {
        EXPECT_FALSE(feed.FrameAt(bad, error));
        EXPECT_NE(error.find("the time must be a number of seconds from 0"), std::string::npos) << bad;
    }
}

// Whether the ray through the centre of pixel (x, y) hits the picture's rectangle in front of the
// camera, for the image and a pixel around it (the footprint goes on past the image's edges).
class TrueFootprint {
public:
    // The grid has a one-pixel border on each side, 642 x 482 for a 640 x 480 image. Working in
    // camera coordinates puts the ray's origin at zero, which reduces the plane intersection to a
    // ratio of two dot products.
    TrueFootprint(const eng::VisitWorld& world, const eng::WorldPicture& picture, const Pose& camera)
        : width(world.intrinsics.width + 2), inside(static_cast<std::size_t>(width) * (world.intrinsics.height + 2)) {
        const Pose local = camera.Inverse() * picture.pose;
        for (int y = -1; y <= world.intrinsics.height; ++y) {
            for (int x = -1; x <= world.intrinsics.width; ++x) {
                const Vector3 ray = world.intrinsics.Unproject({static_cast<float>(x), static_cast<float>(y)});
                const float denominator = Vector3::Dot(local.Up(), ray);
                // A ray parallel to the picture's plane never meets it; its cell keeps the initial
                // false.
                if (std::abs(denominator) < 1e-9f) continue;
                // For a floor 0.5 m below the camera the numerator is -0.5: a ray with y = -0.25
                // gives s = 2, a hit ahead, while y = 0.25 gives s = -2, a hit behind that the
                // near-clip comparison rejects.
                const float s = Vector3::Dot(local.Up(), local.position) / denominator;
                const Vector3 offset = ray * s - local.position;
                inside[Index(x, y)] = s >= world.nearClip &&
                                      std::abs(Vector3::Dot(offset, local.Right())) <= 0.5f * picture.widthM &&
                                      std::abs(Vector3::Dot(offset, local.Forward())) <= 0.5f * picture.HeightM();
            }
        }
    }
    // Valid for x from -1 to the image width and y from -1 to its height, both inclusive. Near and
    // Interior reach one pixel further, so they may be asked only about pixels of the image
    // itself.
    bool operator()(int x, int y) const { return inside[Index(x, y)]; }
    // Inside, or next to a pixel that is.
    bool Near(int x, int y) const {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if ((*this)(x + dx, y + dy)) return true;
        return false;
    }
    // Inside with its four neighbours.
    bool Interior(int x, int y) const {
        return (*this)(x, y) && (*this)(x - 1, y) && (*this)(x + 1, y) && (*this)(x, y - 1) && (*this)(x, y + 1);
    }

private:
    // The +1 shifts make the border addressable: (-1, -1) is cell 0 and, at a width of 642, (0, 0)
    // is cell 643.
    std::size_t Index(int x, int y) const { return static_cast<std::size_t>(y + 1) * width + (x + 1); }
    // Must stay declared before the vector, because members are initialised in declaration order
    // and the vector's size is computed from it.
    int width;
    std::vector<bool> inside;
};

struct ClipCase {
    const char* what;
    Pose target;
    float widthM;
    bool drawn;
    friend void PrintTo(const ClipCase& c, std::ostream* out) { *out << c.what; }
};

class WorldCameraFeedClipTest : public testing::TestWithParam<ClipCase> {};

// A picture reaching behind the camera changes only pixels of its true footprint (a pixel of slack
// at its edges), and fills that footprint.
TEST_P(WorldCameraFeedClipTest, APictureCrossingTheCameraPlaneStaysInItsFootprint) {
    const ClipCase& c = GetParam();
    // Both worlds are identical except for the picture, so comparing their frames byte by byte
    // isolates what drawing it changed.
    auto empty = PlainWorld(Pose::Identity());
    auto world = std::make_shared<eng::VisitWorld>(*empty);
    world->targets.push_back(WorldPictureAt("floor print", c.widthM, c.target));
    eng::WorldCameraFeed withPicture(world), without(empty);
    std::string error;
    auto a = withPicture.FrameAt(0, error);
    auto b = without.FrameAt(0, error);
    ASSERT_TRUE(a && b) << error;

    const TrueFootprint footprint(*world, world->targets[0], Pose::Identity());
    int changedOutside = 0, unchangedInside = 0, area = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            const bool changed =
                !std::equal(a->image->Row(y) + 3 * x, a->image->Row(y) + 3 * x + 3, b->image->Row(y) + 3 * x);
            area += footprint(x, y);
            // The two checks treat the edge differently on purpose: a change is tolerated up to
            // one pixel outside, and a missing change is counted only for pixels whose four
            // neighbours are inside too. Edge pixels that blend either way therefore count in
            // neither total.
            if (changed && !footprint.Near(x, y)) ++changedOutside;
            if (!changed && footprint.Interior(x, y)) ++unchangedInside;
        }
    }
    EXPECT_EQ(changedOutside, 0) << c.what;
    EXPECT_EQ(unchangedInside, 0) << c.what;
    // Ties the case's expectation to the reference geometry, so that a case meant to be visible
    // cannot pass with an empty footprint.
    EXPECT_EQ(area > 0, c.drawn) << c.what;
    EXPECT_EQ(withPicture.GroundTruthAt(0)[0].inView, c.drawn) << c.what;
    // The width condition selects the 4 m prints, which cross the camera plane and so must have a
    // corner behind it. The 0.5 m print is left out.
    EXPECT_FALSE(withPicture.GroundTruthAt(0)[0].cornersInFront && c.widthM > 3) << c.what;
}

// In the last case the yaw of 180 turns the face toward the camera, so only its position behind
// the camera, not its facing, keeps it from being drawn.
INSTANTIATE_TEST_SUITE_P(
    Crossings, WorldCameraFeedClipTest,
    testing::Values(
        // A 4 m print on the floor 0.5 m below the camera, from 2 m behind to 2 m ahead.
        ClipCase{"floor print under the camera", {{0, -0.5f, 0}, Quaternion::Identity}, 4, true},
        // A wall print to the right, running from behind the camera to ahead of it.
        ClipCase{"wall print beside the camera", {{0.4f, 0, 0.3f}, Quaternion::Euler(0, 0, 90)}, 4, true},
        // Turned so that it crosses the view diagonally through the camera's plane.
        ClipCase{
            "slanted print through the camera plane", {{0.2f, -0.3f, 0.2f}, Quaternion::Euler(20, 30, 10)}, 4, true},
        ClipCase{"print wholly behind the camera", WallPicture({0, 0, -1}, 180), 0.5f, false}));

TEST(WorldCameraFeedTest, PicturesSeenFromBehindAreNotDrawn) {
    auto world = PlainWorld(Pose::Identity());
    world->targets.push_back(WorldPictureAt("back", 0.5f, WallPicture({0, 0, 1}, 180)));
    eng::WorldCameraFeed feed(world);
    std::string error;
    auto frame = feed.FrameAt(0, error);
    ASSERT_TRUE(frame);
    // The image centre would fall on the picture if it were drawn, and every quadrant colour is
    // about 100 away from grey in some channel, so even a mirrored drawing would fail.
    EXPECT_TRUE(Near(PixelAt(*frame->image, {320, 240}), {128, 128, 128}, 2));
    EXPECT_FALSE(feed.GroundTruthAt(0)[0].facesCamera);
    EXPECT_FALSE(feed.GroundTruthAt(0)[0].inView);
}

TEST(WorldCameraFeedTest, DepthIsTheViewAxisDistanceToTheNearestPlaneOrPicture) {
    auto world = PlainWorld(Pose::Identity());
    world->planes.push_back({"floor", {{0, -1.5f, 0}, Quaternion::Identity}, {10, 10}});
    world->planes.push_back({"wall", {{0, 0, 4}, Quaternion::Euler(-90, 0, 0)}, {10, 10}});
    world->targets.push_back(WorldPictureAt("painting", 0.5f, WallPicture({0, 0, 2})));
    world->depth = {.support = eng::DepthSupport::Supported, .answerAfter = 1.5, .width = 160, .height = 120};
    eng::WorldCameraFeed feed(world);
    // The answer arrives at exactly answerAfter: still Unknown at 1 s, Supported at 1.5 s.
    EXPECT_EQ(feed.DepthSupportAt(1), eng::DepthSupport::Unknown);
    EXPECT_EQ(feed.DepthSupportAt(1.5), eng::DepthSupport::Supported);
    ASSERT_EQ(feed.Planes().size(), 2u);

    std::string error;
    auto frame = feed.FrameAt(0, error);
    ASSERT_TRUE(frame);
    eng::DepthImage depth;
    // Depth is delivered for the frame at 0 s although the support answer comes only at 1.5 s; the
    // two queries do not wait for each other.
    ASSERT_TRUE(feed.DepthFor(*frame, depth));
    ASSERT_EQ(depth.width, 160);
    ASSERT_EQ(depth.height, 120);
    EXPECT_FLOAT_EQ(depth.At(80, 60), 2) << "the picture in front of the wall";
    EXPECT_FLOAT_EQ(depth.At(10, 50), 4) << "the wall beside the picture";
    // The bottom row looks down at the floor: depth = 1.5 / (the ray's downward slope).
    const auto& k = world->intrinsics;
    // One depth pixel covers 4 x 4 image pixels. Adding a half moves to its centre, and
    // subtracting a half returns to the convention of whole-number centres: column 80 becomes
    // 321.5 and row 119 becomes 477.5. That ray meets the floor at about 2.6 m, before the wall at
    // 4 m.
    const Vector3 ray = k.Unproject({(80 + 0.5f) * 4 - 0.5f, (119 + 0.5f) * 4 - 0.5f});
    EXPECT_NEAR(depth.At(80, 119), 1.5f / -ray.y, 1e-4);

    // This flag outweighs the Supported setting: support stays Unknown however late it is asked,
    // and no depth is delivered. A new feed is built after the change.
    world->depth.never = true;
    eng::WorldCameraFeed silent(world);
    EXPECT_EQ(silent.DepthSupportAt(100), eng::DepthSupport::Unknown);
    EXPECT_FALSE(silent.DepthFor(*frame, depth));
}

}  // namespace

namespace {

// Printed codes on posters are pixels of the frame: the decoder reads each where the ground truth
// puts its grid, through the light and the lens' faults; a code turned away is not drawn.
TEST(WorldCameraFeedTest, PrintedCodesDecodeWhereTheGroundTruthPutsThem) {
    // The camera looks roughly along +z, so a facing with negative z turns toward it and [0, 0, 1]
    // turns away. The tilted poster uses Euler angles instead: 240 about x equals -120, which is
    // 30 degrees past the upright -90.
    const auto value = nlohmann::json::parse(R"({
      "camera": {"resolution": [640, 480], "fovY": 60,
                 "path": [{"t": 0, "position": [0, 1.5, 0], "lookAt": [0, 1.45, 1]}]},
      "posters": [
        {"name": "near", "code": {"text": "https://museum.example/qr/A12", "level": "M"},
         "widthM": 0.12, "position": [-0.15, 1.5, 0.6], "facing": [0.3, 0, -1]},
        {"name": "tilted", "code": {"text": "B7", "level": "H", "version": 2, "ink": [30, 30, 60], "marginM": 0.01},
         "widthM": 0.1, "position": [0.18, 1.4, 0.7], "eulerAngles": [240, 20, 10]},
        {"name": "away", "code": {"text": "hidden"}, "widthM": 0.1, "position": [0, 1.7, 0.8], "facing": [0, 0, 1]}
      ],
      "background": {"clutter": 0.6, "textureSize": 256},
      "light": {"ambient": 5, "gain": 0.9, "gradient": [0.3, -0.2]},
      "lens": {"blur": 0.6, "noise": 3, "jpegQuality": 85},
      "seed": 7
    })");
    std::string error;
    auto world = eng::VisitWorld::FromJson(value, ".", error);
    ASSERT_TRUE(world) << error;
    eng::WorldCameraFeed feed(std::make_shared<eng::VisitWorld>(std::move(*world)));
    auto frame = feed.FrameAt(0, error);
    ASSERT_TRUE(frame) << error;
    // Ground truth covers all three codes in poster order, including the one not drawn, so the
    // indices below match the JSON list.
    const auto truths = feed.CodesAt(0);
    ASSERT_EQ(truths.size(), 3u);
    EXPECT_TRUE(truths[0].fullyInView && truths[1].fullyInView);
    EXPECT_FALSE(truths[2].facesCamera);
    EXPECT_EQ(truths[1].version, 2);
    // A QR code of version v has 17 + 4v modules per side, so version 2 gives 25.
    EXPECT_EQ(truths[1].dimension, 25);
    EXPECT_EQ(truths[1].poster, 1u);
    EXPECT_FLOAT_EQ(truths[1].widthM, 0.1f);
    EXPECT_LT(Vector3::Distance(truths[0].pose.position, {-0.15f, 1.5f, 0.6f}), 1e-6f);

    const eng::Image& image = *frame->image;
    // Reads the red channel as grey without copying, by stepping three bytes per pixel and width *
    // 3 per row. The view points into the frame's pixels, so the frame must outlive it. The inks
    // are dark in red, which keeps the contrast with the paper.
    const eng::GreyView red{image.Pixels().data(), image.Width(), image.Height(), image.Width() * 3, 3};
    const auto decoded = eng::QrDecoder::Decode(red, {});
    ASSERT_EQ(decoded.codes.size(), 2u) << "the code turned away is not drawn";
    for (const auto& truth : {truths[0], truths[1]}) {
        SCOPED_TRACE(truth.name);
        // Matching by text makes the test independent of the order in which the decoder reports
        // codes.
        const auto found = std::find_if(decoded.codes.begin(), decoded.codes.end(),
                                        [&](const eng::QrCode& c) { return c.text == truth.text; });
        ASSERT_NE(found, decoded.codes.end());
        EXPECT_EQ(found->dimension, truth.dimension);
        // The decoder's grid corners are rounded to whole pixels (whose centres lie at x + 0.5 for
        // it, at x here) and come in its own order: each true corner has one within two pixels.
        for (const Vector2 corner : truth.corners) {
            double nearest = 1e9;
            // The half-pixel offset between conventions and the rounding can each add up to 0.5
            // per axis, together about 1.41 pixels on the diagonal. The limit of 2 leaves about
            // 0.6 for the decoder's own grid fit.
            for (const auto& c : found->corners) nearest = std::min(nearest, std::hypot(c.x - corner.x, c.y - corner.y));
            EXPECT_LT(nearest, 2.0) << corner.x << ", " << corner.y;
        }
    }
}

}  // namespace
