/*
 * Checks the pose solver for printed QR codes, from its small geometric helpers up to rendered
 * frames that pass through the scanner. Most tests build a synthetic view whose true pose is
 * known, project chosen module centres to the screen, pair each with its point on the code plane
 * and compare the solved poses with the view. The three-point path gives several weighted
 * candidates, so its tests judge counts, means or percentiles, while the planar fit gives one pose
 * and is judged trial by trial. Fixed seeds and hand-made pick functions control the random
 * choices. The solver's debug switches are static state shared by all tests, so the test that sets
 * them also resets them.
 */
#include "app/qr/PNP.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "app/qr/CodePoseEstimator.h"
#include "app/qr/QRScanner.h"
#include "tests/support/qr/QrCameraView.h"
#include "tests/support/qr/QrRenderer.h"

namespace {

using eng::Quaternion;
using eng::Vector2;
using eng::Vector3;
using QRHarbor::PinholeCamera;
using QRHarbor::PNP;
using QRHarbor::Pose;
using QRHarbor::PoseResult;
using QRHarbor::Sample;
using QRHarbor::ZOrder;
using test::QrCameraView;

constexpr float kInf = std::numeric_limits<float>::infinity();

// The identity pose puts the camera at the origin, so the magnitude of a world point is also its
// distance along its ray; several tests rely on this. With 60 degrees over 1000 pixels the focal
// length is 500 / tan(30°), about 866 pixels, so a 0.2 m code facing the camera at 0.5 m spans
// about 346 pixels.
const PinholeCamera kCamera = PinholeCamera::FromVerticalFov(60, 1000, 1000, Pose::Identity());

// Correspondences of the modules (first axis, second axis) of a code seen by the view: the screen
// point of each module centre and its point on the code plane in metres.
std::vector<Sample> Correspondences(const QrCameraView& view, const std::vector<std::pair<int, int>>& modules,
                                    double noise = 0, std::mt19937* rng = nullptr) {
    std::vector<Sample> samples;
    const double d = view.dimension, w = view.width;
    // A normal distribution needs a positive deviation, so the noiseless case builds it with 1 and
    // never draws from it.
    std::normal_distribution<double> jitter(0, noise > 0 ? noise : 1);
    for (const auto& [mx, my] : modules) {
        // The grid's first axis runs down the printed code: printed row mx, column my.
        const Vector2 s = view.ModuleToScreen(my + 0.5, mx + 0.5);
        Sample sample;
        sample.image = {s.x, s.y};
        // Noise is in pixels and is drawn separately for x and y. A caller that passes a positive
        // noise must also pass a generator, because rng is dereferenced here without a check.
        if (noise > 0) sample.image = {sample.image.x + jitter(*rng), sample.image.y + jitter(*rng)};
        // Adding 0.5 picks the module's centre, and subtracting half the width puts the origin in
        // the middle of the code. With d = 25 and w = 0.2, module 3 lies at 3.5 * 0.008 - 0.1 =
        // -0.072 m.
        sample.param = {(mx + 0.5) * w / d - w / 2, (my + 0.5) * w / d - w / 2};
        samples.push_back(sample);
    }
    return samples;
}

// Six modules near each grid corner, as the locator picks them.
std::vector<std::pair<int, int>> CornerModules(int d) {
    std::vector<std::pair<int, int>> modules;
    // The six offsets are mirrored into the other corners by d - 1 - i and d - 1 - j, giving 24
    // modules in four runs of six. For d = 25, {0, 5} becomes (0, 5), (0, 19), (24, 19) and (24,
    // 5).
    const std::pair<int, int> near[6] = {{3, 3}, {0, 5}, {1, 7}, {5, 0}, {6, 2}, {8, 1}};
    for (const auto& [i, j] : near) modules.push_back({i, j});
    for (const auto& [i, j] : near) modules.push_back({i, d - 1 - j});
    for (const auto& [i, j] : near) modules.push_back({d - 1 - i, d - 1 - j});
    for (const auto& [i, j] : near) modules.push_back({d - 1 - i, j});
    return modules;
}

TEST(PNPTest, IntersectRaySphere) {
    const Vector3 origin{0, 0, 0}, ahead{0, 0, 1};
    struct Case {
        const char* name;
        bool nearSide;
        Vector3 centre;
        float radius, expected;
    } cases[] = {
        {"near side", true, {0, 0, 5}, 1, 4},
        {"far side", false, {0, 0, 5}, 1, 6},
        {"inside, near clamps to 0", true, {0, 0, 0.5f}, 1, 0},
        {"inside, far", false, {0, 0, 0.5f}, 1, 1.5f},
        {"miss", true, {3, 0, 5}, 1, kInf},
        {"behind", false, {0, 0, -5}, 1, kInf},
        {"grazing", true, {1, 0, 5}, 1, 5},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(PNP::IntersectRaySphere(c.nearSide, origin, ahead, c.centre, c.radius), c.expected) << c.name;
}

TEST(PNPTest, Barycentric) {
    const Vector2 a{0, 0}, b{1, 0}, c{0, 1};
    struct Case {
        Vector2 p;
        // The weights follow the order a, b, c and sum to 1. Points outside the triangle are not
        // clamped: for (-1, 2) the weights of b and c are the coordinates -1 and 2, which leaves 1
        // + 1 - 2 = 0 for a.
        Vector3 uvw;
    } cases[] = {{{0, 0}, {1, 0, 0}}, {{1, 0}, {0, 1, 0}}, {{0, 1}, {0, 0, 1}}, {{0.25f, 0.25f}, {0.5f, 0.25f, 0.25f}},
                 {{-1, 2}, {0, -1, 2}}};
    for (const auto& k : cases) {
        const Vector3 got = PNP::Barycentric(k.p, a, b, c);
        EXPECT_NEAR(got.x, k.uvw.x, 1e-6f);
        EXPECT_NEAR(got.y, k.uvw.y, 1e-6f);
        EXPECT_NEAR(got.z, k.uvw.z, 1e-6f);
    }
}

// The function returns true when the corners are acceptable and false when one is malformed, the
// reverse of what its name suggests, so callers must read the result that way.
TEST(PNPTest, CornerAnglesMustLieBetween60And120Degrees) {
    // A rhombus with the angle `deg` at A and at O: A -> N -> O -> P.
    auto rhombus = [](float deg) {
        const float r = deg * 3.14159265f / 180;
        // In a rhombus the angles at N and P are 180 - deg, so each case tries both limits at
        // once: 59 degrees at A puts 121 degrees at N, and 60.01 puts 119.99 there.
        const Vector2 a{0, 0}, n{1, 0}, p{std::cos(r), std::sin(r)};
        return std::array<Vector2, 4>{a, n, n + p, p};
    };
    const struct {
        float degrees;
        bool wellFormed;
    } cases[] = {{59, false}, {60.01f, true}, {90, true}, {119.99f, true}, {121, false}};
    for (const auto& c : cases) {
        const auto q = rhombus(c.degrees);
        EXPECT_EQ(PNP::ContainsMalformedCorner(q[0], q[1], q[2], q[3]), c.wellFormed) << c.degrees;
    }
    // A and N coincide here, so the edge between them has no length and no angle can be formed;
    // the answer must still be false.
    EXPECT_FALSE(PNP::ContainsMalformedCorner({0, 0}, {0, 0}, {1, 1}, {0, 1})) << "a degenerate corner";
}

TEST(PNPTest, ClosestSampleTakesTheFirstOnTiesWithinTheBound) {
    // All image points are equal, so only the second member, the point on the code plane, can
    // decide which sample is closest.
    std::vector<Sample> pool = {{{0, 0}, {1, 0}}, {{0, 0}, {0, 1}}, {{0, 0}, {3, 3}}};
    // Samples 0 and 1 are both exactly 1 away, which shows that the bound is inclusive and that
    // the lower index wins. With 0.99 below, neither qualifies and the result is empty, as it is
    // for an empty pool.
    EXPECT_EQ(PNP::GetClosestSample({0, 0}, pool, 1.0), 0u);
    EXPECT_EQ(PNP::GetClosestSample({3, 2.5}, pool, 1.0), 2u);
    EXPECT_FALSE(PNP::GetClosestSample({0, 0}, pool, 0.99).has_value());
    EXPECT_FALSE(PNP::GetClosestSample({0, 0}, {}, 1.0).has_value());
}

TEST(PNPTest, NoBracketGivesZeroDistances) {
    // Three rays through one screen point bound no depth: no step can place the neighbours.
    const Vector3 t = PNP::P3P(ZOrder::XXC, kCamera, {500, 500}, {500, 500}, {500, 500}, {0, 0}, {1, 0}, {0, 1});
    EXPECT_EQ(t.x, 0);
    EXPECT_EQ(t.y, 0);
    EXPECT_EQ(t.z, 0);
}

// Three points can fit more than one pose, so the test does not ask for a single answer. It asks
// that one root match all three true distances together, each to within 1 mm.
TEST(PNPTest, EveryThreePointSolutionIsFound) {
    // Three corners of codes in random poses: the true distances along the rays are among the roots.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> tilt(-60, 60), roll(-180, 180), distance(0.2f, 1.0f);
    int solved = 0;
    for (int trial = 0; trial < 40; ++trial) {
        const auto view = QrCameraView::Facing(kCamera, distance(rng), 0.15f, 25).Tilted(tilt(rng), roll(rng));
        const double d = 25, w = 0.15;
        // Grid points (first axis down the print): apex (3.5, 3.5), next (d - 3.5, 3.5), previous (3.5, d - 3.5).
        const std::pair<double, double> grid[3] = {{3.5, 3.5}, {d - 3.5, 3.5}, {3.5, d - 3.5}};
        Vector2 screen[3], plane[3];
        float truth[3];
        for (int k = 0; k < 3; ++k) {
            const auto [mx, my] = grid[k];
            // The view takes the column first and the grid pairs hold the row first, so the
            // arguments are swapped here and in ModuleToWorld below, but not in the plane point.
            // Swapping only some of them would mirror the code and no root would match.
            screen[k] = view.ModuleToScreen(my, mx);
            plane[k] = {static_cast<float>(mx * w / d - w / 2), static_cast<float>(my * w / d - w / 2)};
            truth[k] = view.ModuleToWorld(my, mx).Magnitude();
        }
        const auto roots = PNP::P3PRoots(kCamera, screen[0], screen[1], screen[2], plane[0], plane[1], plane[2]);
        bool found = false;
        for (const auto& t : roots)
            found = found || (std::fabs(t.x - truth[0]) < 1e-3f && std::fabs(t.y - truth[1]) < 1e-3f &&
                              std::fabs(t.z - truth[2]) < 1e-3f);
        solved += found ? 1 : 0;
    }
    // Roots closer together than the fine scan resolves are the rare miss.
    std::printf("three-point solutions: the true one found in %d of 40\n", solved);
    // Two misses in 40 are allowed because close roots can merge in the scan; lowering this bound
    // would hide a real loss of roots.
    EXPECT_GE(solved, 38);
}

TEST(PNPTest, WeightIsTwiceTheAreaOfTheSamples) {
    const auto view = QrCameraView::Facing(kCamera, 0.5f, 0.2f, 25);
    const Vector3 C{0, 0, 1}, L{0, -1, 1}, R{1, 0, 1};
    // The four plane points form a square of side 0.2 m, area 0.04, so the weight is 0.08. The
    // space points are a metre apart, which shows that the weight comes from the samples on the
    // code plane and not from the solved depths.
    const auto candidate = PNP::CalcPose(C, L, R, {-0.1f, -0.1f}, {0.1f, -0.1f}, {-0.1f, 0.1f}, {0.1f, 0.1f}, 0.2f);
    EXPECT_FLOAT_EQ(candidate.weight, 0.08f);
    (void)view;
}

TEST(PNPTest, PoolsOfThreeOrFourAndFarSamples) {
    const auto view = QrCameraView::Facing(kCamera, 0.5f, 0.2f, 25).Tilted(25, 10);
    auto four = Correspondences(view, {{3, 3}, {21, 3}, {21, 21}, {3, 21}});
    // The last argument chooses among n samples and returns an index; a constant makes the run
    // repeatable. Four samples near four corners may give at most one candidate per corner.
    const auto fromFour = PNP::PNPoses(four, 0.2f, kCamera, Pose::Identity(), [](int) { return 0; });
    EXPECT_GE(fromFour.size(), 1u);
    EXPECT_LE(fromFour.size(), 4u);
    auto three = four;
    three.pop_back();
    // Three samples are enough to solve depths, but a fourth is needed to check the solution, so a
    // smaller pool gives no candidates at all.
    EXPECT_TRUE(PNP::PNPoses(three, 0.2f, kCamera, Pose::Identity()).empty());
    // Every sample in the middle of the code: none lies within half the width of a corner... one does
    // not, and the loop ends before any candidate.
    auto far = Correspondences(view, {{12, 12}, {21, 3}, {21, 21}, {3, 21}, {12, 13}});
    // The samples were laid out for a 0.2 m code but are solved as a 0.08 m one, whose corners lie
    // at ±0.04. The samples at ±0.072 are then about 0.045 m from the nearest corner and the
    // middle ones more than 0.05 m, all beyond half the width, 0.04 m.
    EXPECT_TRUE(PNP::PNPoses(far, 0.08f, kCamera, Pose::Identity()).empty());
}

TEST(PNPTest, SamplesNoPoseCanExplainGiveNoCandidate) {
    // Rays that bound no depth: nothing is solved, and nothing stands at the camera's origin.
    const auto view = QrCameraView::Facing(kCamera, 0.5f, 0.2f, 25);
    const auto good = Correspondences(view, {{3, 3}, {21, 3}, {21, 21}, {3, 21}});
    struct Case {
        const char* what;
        std::vector<QRHarbor::Point> images;
    };
    const Case cases[] = {
        {"every sample seen at one pixel", {{500, 500}, {500, 500}, {500, 500}, {500, 500}}},
        {"samples seen on one line", {{100, 500}, {200, 500}, {300, 500}, {400, 500}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto samples = good;
        // Only the image points are replaced, so the plane points still describe a proper square
        // that no camera could see in this way.
        for (std::size_t i = 0; i < samples.size(); ++i) samples[i].image = c.images[i];
        // Each constant pick steers the solver to a different choice of samples, so the result
        // does not hang on one lucky order.
        for (int pick = 0; pick < 4; ++pick) {
            const auto poses = PNP::PNPoses(samples, 0.2f, kCamera, Pose::Identity(), [pick](int n) { return pick % n; });
            // This loop has work only when the expectation after it is going to fail; it then
            // tells whether the stray candidates sit within 1 cm of the camera, which is what zero
            // distances would produce.
            for (const auto& candidate : poses) EXPECT_GT(candidate.pose.position.Magnitude(), 0.01f);
            EXPECT_TRUE(poses.empty()) << poses.size() << " candidates";
        }
    }
}

TEST(PNPTest, OffsetsMoveThePoseAndCollapseTheCorners) {
    const auto view = QrCameraView::Facing(kCamera, 0.5f, 0.2f, 25).Tilted(25, 10);
    const auto samples = Correspondences(view, CornerModules(25));
    const auto plain = PNP::PNPoses(samples, 0.2f, kCamera, Pose::Identity(), [](int) { return 1; });
    ASSERT_FALSE(plain.empty());
    // Corners 0 and 2 are opposite, so without an offset they are one diagonal apart, about 0.283
    // m for a 0.2 m code.
    for (const auto& c : plain) EXPECT_GT(Vector3::Distance(c.corners[0], c.corners[2]), 0.2f);
    Pose offset;
    offset.position = {0, 0.1f, 0};  // 10 cm along the code's up axis: toward the viewer
    // The same samples and the same constant pick are used as for the plain run, so the candidates
    // come in the same order and can be compared index by index.
    const auto moved = PNP::PNPoses(samples, 0.2f, kCamera, offset, [](int) { return 1; });
    ASSERT_EQ(moved.size(), plain.size());
    for (std::size_t i = 0; i < moved.size(); ++i) {
        // The offset is expressed in the code's own axes, so each candidate moves 0.1 m along its
        // own up axis and not along the world's. The corners then all equal the moved position
        // exactly, while the weight stays untouched.
        EXPECT_LT(Vector3::Distance(moved[i].pose.position, plain[i].pose.position + plain[i].pose.Up() * 0.1f), 1e-4f);
        for (const auto& corner : moved[i].corners) EXPECT_EQ(corner, moved[i].pose.position);
        EXPECT_FLOAT_EQ(moved[i].weight, plain[i].weight);
    }
}

TEST(PNPTest, AxesOfACodeSeenAsPrinted) {
    // Upright with its top turned 20 degrees away from the camera: forward toward the printed top
    // (up and away, +y +z), up out of the face toward the viewer (-z, and up), right to the printed
    // right (+x); corners printed top left, bottom left, bottom right, top right.
    const auto view = QrCameraView::Facing(kCamera, 0.5f, 0.2f, 25).Tilted(20, 0);
    const auto poses = PNP::PNPoses(Correspondences(view, CornerModules(25)), 0.2f, kCamera, Pose::Identity());
    ASSERT_FALSE(poses.empty());
    const float s = std::sin(20 * 3.14159265f / 180), c = std::cos(20 * 3.14159265f / 180);
    // The candidates' mean: single candidates of a mildly tilted view may land on a nearby false root.
    Vector3 forward, up, right;
    std::array<Vector3, 4> corners{};
    for (const auto& p : poses) {
        forward += p.pose.Forward(), up += p.pose.Up(), right += p.pose.Right();
        // The directions are only summed because their angle does not depend on length; the
        // corners are positions and need the division by the count to be a mean.
        for (int k = 0; k < 4; ++k) corners[k] += p.corners[k] * (1.0f / poses.size());
    }
    EXPECT_LT(Vector3::Angle(forward, {0, c, s}), 1.0f);
    EXPECT_LT(Vector3::Angle(up, {0, s, -c}), 1.0f);
    EXPECT_LT(Vector3::Angle(right, Vector3::Right), 1.0f);
    EXPECT_LT(Vector3::Distance(corners[0], view.ModuleToWorld(0, 0)), 2e-3f);
    EXPECT_LT(Vector3::Distance(corners[1], view.ModuleToWorld(0, 25)), 2e-3f);
    EXPECT_LT(Vector3::Distance(corners[2], view.ModuleToWorld(25, 25)), 2e-3f);
    EXPECT_LT(Vector3::Distance(corners[3], view.ModuleToWorld(25, 0)), 2e-3f);
}

// Two axes of a rotation fix the third, so forward and up are enough to measure the whole
// orientation error.
struct Errors {
    float position = 0;  // metres
    float angle = 0;     // degrees, the worse of forward and up
};

Errors ErrorsAgainst(const PoseResult& p, const QrCameraView& view) {
    return {
        Vector3::Distance(p.pose.position, view.code.position),
        std::max(Vector3::Angle(p.pose.Forward(), view.code.Forward()), Vector3::Angle(p.pose.Up(), view.code.Up()))};
}

QrCameraView RandomView(std::mt19937& rng) {
    std::uniform_real_distribution<float> distance(0.2f, 1.0f), width(0.05f, 0.2f), tilt(-60, 60), roll(-180, 180),
        side(-0.15f, 0.15f);
    const int dims[] = {21, 25, 29, 33, 41, 57};
    // The distance is drawn once and kept, because it also scales the sideways shift. A slope of
    // at most 0.15 per axis keeps the centre of the code well inside the half field, whose slope
    // is tan(30°), about 0.577.
    const float z = distance(rng);
    return QrCameraView::Facing(kCamera, z, width(rng), dims[rng() % 6])
        .Tilted(tilt(rng), roll(rng))
        .Moved({side(rng) * z, side(rng) * z, 0});
}

TEST(PNPTest, ExactSamplesRecoverRandomPoses) {
    std::mt19937 rng(20261222);
    // The picks have their own generator, so a change in how many the solver asks for leaves the
    // sequence of views as it was.
    std::mt19937 picks(5);
    auto random = [&](int n) { return static_cast<int>(picks() % static_cast<unsigned>(n)); };
    std::vector<float> positions, angles;
    int solved = 0;
    const int trials = 60;
    for (int trial = 0; trial < trials; ++trial) {
        const auto view = RandomView(rng);
        const auto poses =
            PNP::PNPoses(Correspondences(view, CornerModules(view.dimension)), view.width, kCamera, Pose::Identity(), random);
        if (!poses.empty()) ++solved;
        for (const auto& p : poses) {
            const auto e = ErrorsAgainst(p, view);
            positions.push_back(e.position);
            angles.push_back(e.angle);
        }
    }
    // This must stay ahead of the percentiles: the lambda below computes size() - 1, which would
    // wrap around for an empty list.
    ASSERT_FALSE(positions.empty());
    std::sort(positions.begin(), positions.end());
    std::sort(angles.begin(), angles.end());
    // Takes the entry at the rounded-down rank of a sorted list, without interpolation: with 101
    // entries, q = 0.95 reads index 95.
    auto at = [](const std::vector<float>& v, double q) { return v[static_cast<std::size_t>(q * (v.size() - 1))]; };
    const auto within = std::count_if(positions.begin(), positions.end(), [](float e) { return e <= 0.001f; });
    const auto withinAngle = std::count_if(angles.begin(), angles.end(), [](float e) { return e <= 0.5f; });
    std::printf("exact samples: %d of %d poses solved, %zu candidates (%td within 1 mm, %td within 0.5 deg); "
                "position median %.3f mm, 95%% %.3f mm, worst %.3f mm; angle median %.3f deg, 95%% %.3f deg, "
                "worst %.3f deg\n",
                solved, trials, positions.size(), within, withinAngle, at(positions, 0.5) * 1000,
                at(positions, 0.95) * 1000, positions.back() * 1000, at(angles, 0.5), at(angles, 0.95), angles.back());
    // At least 54 of the 60 views must give a candidate. The limits below apply to the 95th
    // percentile over all candidates of all views, which leaves room for a few that land on a
    // false root; the worst is only printed.
    EXPECT_GE(solved, trials * 9 / 10);
    EXPECT_LT(at(positions, 0.95), 0.001f);
    EXPECT_LT(at(angles, 0.95), 0.5f);
}

TEST(PNPTest, OnePixelNoiseKeepsTheSpreadSmall) {
    std::mt19937 rng(77);
    std::mt19937 picks(9);
    auto random = [&](int n) { return static_cast<int>(picks() % static_cast<unsigned>(n)); };
    double sumPosition = 0, sumAngle = 0, worstMeanPosition = 0, worstMeanAngle = 0;
    int trials = 0;
    for (int trial = 0; trial < 60; ++trial) {
        const auto view = RandomView(rng);
        const auto poses = PNP::PNPoses(Correspondences(view, CornerModules(view.dimension), 1.0, &rng), view.width,
                                        kCamera, Pose::Identity(), random);
        // Views without candidates are left out of the means, so the lower limit on trials at the
        // end keeps the averages from resting on a few easy views.
        if (poses.empty()) continue;
        ++trials;
        // The weighted mean, as the tracker smooths.
        Vector3 position, forward, up;
        float weights = 0;
        for (const auto& p : poses) {
            position += p.pose.position * p.weight;
            forward += p.pose.Forward() * p.weight;
            up += p.pose.Up() * p.weight;
            weights += p.weight;
        }
        // Only the position is divided by the total weight; the weighted sums of directions go
        // straight into an angle, where their length cancels.
        position = position * (1 / weights);
        const double ep = Vector3::Distance(position, view.code.position);
        const double ea = std::max(Vector3::Angle(forward, view.code.Forward()), Vector3::Angle(up, view.code.Up()));
        sumPosition += ep, sumAngle += ea;
        worstMeanPosition = std::max(worstMeanPosition, ep), worstMeanAngle = std::max(worstMeanAngle, ea);
    }
    std::printf("1 px noise: %d poses, mean error %.2f mm %.2f deg, worst %.2f mm %.2f deg\n", trials,
                sumPosition / trials * 1000, sumAngle / trials, worstMeanPosition * 1000, worstMeanAngle);
    EXPECT_GE(trials, 55);
    EXPECT_LT(sumPosition / trials, 0.01);
    EXPECT_LT(sumAngle / trials, 3.0);
}

// Makes a candidate of which only the rotation and weight matter. The second argument of
// LookRotation fixes the roll about forward and must not be parallel to it, which holds for the
// headings used here, as they lie in or near the x-y plane.
PoseResult Heading(Vector3 forward, float weight = 1) {
    PoseResult p;
    p.pose.rotation = Quaternion::LookRotation(forward, Vector3::Back);
    p.weight = weight;
    return p;
}

TEST(PNPTest, OutlierFilterRemovesAPlantedGroupAndKeepsACleanSet) {
    std::mt19937 rng(3);
    std::normal_distribution<float> wobble(0, 0.02f);  // about a degree
    std::vector<PoseResult> clean;
    for (int i = 0; i < 30; ++i) clean.push_back(Heading({wobble(rng), 1, wobble(rng)}));
    EXPECT_EQ(PNP::RemoveOutliers(clean).size(), clean.size());

    auto mixed = clean;
    // The planted group leans by atan(0.8), about 38.7 degrees, and is weaker in both number and
    // weight: 8 * 0.5 = 4 against 30.
    for (int i = 0; i < 8; ++i) mixed.push_back(Heading({0.8f + wobble(rng), 1, wobble(rng)}, 0.5f));  // 39 degrees off
    const auto kept = PNP::RemoveOutliers(mixed);
    ASSERT_EQ(kept.size(), clean.size());
    // The right count alone could also be reached by dropping good candidates and keeping planted
    // ones, so the survivors' headings are checked as well.
    for (const auto& p : kept) EXPECT_LT(Vector3::Angle(p.pose.Forward(), Vector3::Up), 5.0f);

    EXPECT_EQ(PNP::RemoveOutliers({}).size(), 0u);
    EXPECT_EQ(PNP::RemoveOutliers({Heading({1, 0, 0})}).size(), 1u);
}

// The value grows as the headings agree: 1 for identical ones, less as they spread. The mean runs
// over ordered pairs and includes each candidate paired with itself, so two candidates give four
// terms and a perpendicular pair still scores 0.5.
TEST(PNPTest, ClusterDiameterIsTheMeanSimilarity) {
    EXPECT_FLOAT_EQ(PNP::GetClusterDiameter({Heading({0, 1, 0}), Heading({0, 1, 0})}), 1.0f);
    // Perpendicular pair: (1 + 0 + 0 + 1) / 4.
    EXPECT_NEAR(PNP::GetClusterDiameter({Heading({0, 1, 0}), Heading({1, 0, 0})}), 0.5f, 1e-6f);
}

TEST(PNPTest, DebugModeDrawsEachCandidate) {
    const auto view = QrCameraView::Facing(kCamera, 0.5f, 0.2f, 25);
    int lines = 0;
    PNP::debugMode = true;
    PNP::debugLine = [&](Vector3, Vector3) { ++lines; };
    const auto poses = PNP::PNPoses(Correspondences(view, CornerModules(25)), 0.2f, kCamera, Pose::Identity());
    // Both statics must be reset before the test returns: the callback holds a reference to the
    // local counter, and a later solve with debug mode on would write to a variable that no longer
    // exists.
    PNP::debugMode = false;
    PNP::debugLine = nullptr;
    // Each candidate draws at least six line segments.
    EXPECT_GE(lines, 6 * static_cast<int>(poses.size()));
}

}  // namespace

namespace {

TEST(PNPFromFramesTest, RenderedFramesGivePosesNearTheTruth) {
    const PinholeCamera camera = PinholeCamera::FromVerticalFov(60, 500, 500, Pose::Identity());
    const struct {
        int version;
        float distance, width, pitch, roll;
    } cases[] = {{2, 0.3f, 0.13f, 30, 10}, {5, 0.5f, 0.3f, 20, 180}, {10, 0.5f, 0.42f, 20, 10}, {7, 0.6f, 0.4f, -40, 5}};
    for (const auto& c : cases) {
        const auto symbol = test::QrSymbol::Encode("museum/P" + std::to_string(c.version), c.version, 'M');
        const auto view = QrCameraView::Facing(camera, c.distance, c.width, symbol.Dimension()).Tilted(c.pitch, c.roll);
        test::QrRenderer r(500, 500);
        r.Add(symbol, view.Placement());
        const auto frame = test::QrRenderer::TrackerFrame(r.RenderGrey({.blurSigma = 0.7, .noiseSigma = 4, .seed = 2}));
        const auto results = QRHarbor::QRScanner::Scan(frame.Pixels().data(), 500, 500, false);
        ASSERT_EQ(results.size(), 1u) << c.version;
        // The dimension comes from the scan and not from the encoded symbol, so a misread grid
        // size would show up as a wrong pose.
        const double d = results[0].position.dimension, w = c.width;
        std::vector<Sample> samples;
        for (const auto& s : results[0].samples)
            samples.push_back({{s.image.x + 0.5, 500 - (s.image.y + 0.5)}, {s.param.x * w / d - w / 2, s.param.y * w / d - w / 2}});
        std::mt19937 picks(1);
        const auto poses = PNP::PNPoses(samples, c.width, camera, Pose::Identity(),
                                        [&](int n) { return static_cast<int>(picks() % static_cast<unsigned>(n)); });
        ASSERT_FALSE(poses.empty()) << c.version;
        Vector3 position, forward, up;
        for (const auto& p : poses) position += p.pose.position * (1.0f / poses.size()), forward += p.pose.Forward(), up += p.pose.Up();
        const float ep = Vector3::Distance(position, view.code.position);
        const float ea = std::max(Vector3::Angle(forward, view.code.Forward()), Vector3::Angle(up, view.code.Up()));
        std::printf("frame v%d: %zu candidates, %.1f mm, %.2f deg\n", c.version, poses.size(), ep * 1000, ea);
        // The limit grows with distance: at 0.5 m the mean position may be off by 10 mm.
        EXPECT_LT(ep, 0.02f * c.distance) << c.version;
        EXPECT_LT(ea, 3.0f) << c.version;
    }
}

}  // namespace

namespace {

using QRHarbor::CodePoseEstimator;
using QRHarbor::PlanarPose;
using QRHarbor::PoseMethod;

// Every module centre the locator could measure: more than the corners, as a real scan gives.
std::vector<std::pair<int, int>> SpreadModules(int d) {
    auto modules = CornerModules(d);
    // Adds six modules in the middle rows, with the column advancing by 5 and wrapping at the
    // grid's edge. For d = 25 they run (9, 0), (10, 5), (11, 10), (12, 15), (13, 20) and (14, 0),
    // which makes 30 samples in total.
    for (int k = 0; k < 6; ++k) modules.push_back({d / 2 - 3 + k, (k * 5) % d});
    return modules;
}

float Distance(const PoseResult& p, const QrCameraView& view) { return ErrorsAgainst(p, view).position; }

TEST(PlanarPoseTest, ExactSamplesGiveThePoseAndTheAxesOfTheThreePointCandidates) {
    std::mt19937 rng(31);
    for (int trial = 0; trial < 30; ++trial) {
        const auto view = RandomView(rng);
        const auto samples = Correspondences(view, SpreadModules(view.dimension));
        std::string why;
        const auto fit = PlanarPose::Fit(samples, view.width, kCamera, Pose::Identity(), why);
        ASSERT_TRUE(fit) << why;
        const auto e = ErrorsAgainst(fit->result, view);
        EXPECT_LT(e.position, 2e-4f) << trial;
        EXPECT_LT(e.angle, 0.1f) << trial;
        EXPECT_LT(fit->rmsPixels, 0.05) << trial;
        // With exact samples the outlier step must have nothing to drop.
        EXPECT_EQ(fit->kept, samples.size());
        // The weight has the same meaning as for three-point candidates, so the two can be mixed.
        // This lower limit asks that the hull cover more than a quarter of the code.
        EXPECT_GT(fit->result.weight, 0.5f * view.width * view.width) << "twice the samples' hull";
        // Corners in the candidates' order: printed top left, bottom left, bottom right, top right.
        const double d = view.dimension;
        // These pairs are column first, as the view expects, so {0, d} is the bottom left.
        const std::pair<double, double> corners[4] = {{0, 0}, {0, d}, {d, d}, {d, 0}};
        for (int k = 0; k < 4; ++k)
            EXPECT_LT(Vector3::Distance(fit->result.corners[k], view.ModuleToWorld(corners[k].first, corners[k].second)),
                      5e-4f)
                << trial << " corner " << k;
    }
}

TEST(PlanarPoseTest, AFarSampleIsDroppedAndTooFewOrCollinearSamplesSayWhy) {
    const auto view = QrCameraView::Facing(kCamera, 0.5f, 0.15f, 25).Tilted(30, 20);
    auto samples = Correspondences(view, SpreadModules(25));
    // A module of 6 mm at 0.5 m spans about 10 pixels when faced squarely, so 40 pixels put this
    // centre roughly four modules away. One such sample must be dropped and the other 29 kept.
    samples[3].image.x += 40;  // a module centre measured on the wrong module
    std::string why;
    const auto fit = PlanarPose::Fit(samples, 0.15f, kCamera, Pose::Identity(), why);
    ASSERT_TRUE(fit) << why;
    EXPECT_EQ(fit->kept, samples.size() - 1);
    EXPECT_LT(Distance(fit->result, view), 1e-3f);

    struct Case {
        const char* what;
        std::vector<Sample> samples;
        const char* problem;
    };
    const auto line = Correspondences(view, {{3, 3}, {6, 6}, {9, 9}, {12, 12}, {15, 15}});
    const Case cases[] = {
        {"three samples", {samples.begin(), samples.begin() + 3}, "fewer than 4 samples (3)"},
        {"no samples", {}, "fewer than 4 samples (0)"},
        {"on one line of the code", line, "the samples span no plane (they lie on a line or on one point)"},
    };
    for (const auto& c : cases) {
        const auto pose = CodePoseEstimator::Estimate(c.samples, 0.15f, kCamera, Pose::Identity());
        EXPECT_EQ(pose.method, PoseMethod::None) << c.what;
        EXPECT_TRUE(pose.candidates.empty()) << c.what;
        // The reason is searched for inside the message, so the estimator may add words around it,
        // but these phrases must survive any rewording.
        EXPECT_NE(pose.problem.find(c.problem), std::string::npos) << c.what << ": " << pose.problem;
    }
    EXPECT_EQ(QRHarbor::PoseMethodName(PoseMethod::P3P), std::string("p3p"));
    EXPECT_EQ(QRHarbor::PoseMethodName(PoseMethod::Homography), std::string("homography"));
}

// Views as phones see printed codes: radial distortion, a sheet bowed by a few millimetres and
// module centres off by 1 to 2 pixels. The strict check of the fourth sample rejects every
// candidate of many of them; the fit of all samples still lands near the truth: within 4 % of the
// distance and 8 degrees (a 5 cm code a metre away spans 45 pixels, so 2 pixels of noise tilt it by
// degrees; an uncorrected lens scales its size), half of them within 2 % and 3 degrees.
TEST(PlanarPoseTest, DistortedBentAndNoisyViewsTheCandidatesRejectGetAFittedPose) {
    std::mt19937 rng(4242);
    std::mt19937 picks(3);
    auto random = [&](int n) { return static_cast<int>(picks() % static_cast<unsigned>(n)); };
    // Bends of 1 to 4 % of the code's width: 1 to 4 mm on a 10 cm code.
    std::uniform_real_distribution<float> k1(-0.25f, 0.25f), bend(0.01f, 0.04f), noise(1.0f, 2.0f);
    int trials = 0;
    std::vector<float> positions, angles;
    for (int trial = 0; trial < 120; ++trial) {
        auto view = RandomView(rng);
        // The bend is drawn as a share of the width and given a random sign, so the sheet bows
        // toward the camera in some views and away in others.
        view = view.Distorted(k1(rng), bend(rng) * view.width * (rng() % 2 ? 1 : -1));
        const auto samples = Correspondences(view, CornerModules(view.dimension), noise(rng), &rng);
        ++trials;
        const auto pose = CodePoseEstimator::Estimate(samples, view.width, kCamera, Pose::Identity(), random);
        ASSERT_NE(pose.method, PoseMethod::None) << trial << ": " << pose.problem;
        // Views that the three-point candidates already solved are skipped. Only the fallback to
        // the fit is measured here, and it must deliver exactly one pose.
        if (pose.method != PoseMethod::Homography) continue;
        ASSERT_EQ(pose.candidates.size(), 1u);
        const auto e = ErrorsAgainst(pose.candidates[0], view);
        const float distance = view.code.position.Magnitude();
        // Errors are stored as a share of the distance, so near and far views can be ranked in one
        // list.
        positions.push_back(e.position / distance);
        angles.push_back(e.angle);
        EXPECT_LT(e.position, 0.04f * distance) << trial;
        EXPECT_LT(e.angle, 8.0f) << trial;
    }
    // If the candidates stopped being rejected, the checks inside the loop would pass without
    // testing the fit; this makes that case fail, and it also keeps the median lookups below from
    // indexing an empty list.
    ASSERT_GE(positions.size(), 10u) << "the views must show the fault the fit mends";
    std::sort(positions.begin(), positions.end());
    std::sort(angles.begin(), angles.end());
    std::printf("distorted views: %zu of %d had every candidate rejected; the fit's error: median %.2f%% of the "
                "distance and %.2f deg, worst %.2f%% and %.2f deg\n",
                positions.size(), trials, 100 * positions[positions.size() / 2], angles[angles.size() / 2],
                100 * positions.back(), angles.back());
    EXPECT_LT(positions[positions.size() / 2], 0.02f);
    EXPECT_LT(angles[angles.size() / 2], 3.0f);
}

}  // namespace
