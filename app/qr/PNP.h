#pragma once
// Candidate poses of a located code from its samples: many small three-point problems instead of
// one least-squares fit. Each pass takes the four samples nearest the code's corners; each of them
// in turn is the apex of a three-point solution, found by bisection of the apex's depth along its
// camera ray, and the three 3D points found give a pose.
//
// The depth order that P3PStabilized guesses from apparent sizes is often wrong for real views,
// and a wrong guess converges on a false depth. PNPoses therefore takes every solution of each
// three-point problem (P3PRoots) and keeps the one that puts the fourth sample where it was seen,
// within a tolerance; an apex with none gives no candidate. Where lens distortion, a bent sheet or
// noisy module centres make every apex fail, CodePoseEstimator falls back to one robust fit of all
// samples (PlanarPose).
//
// Samples here are correspondences: `image` a screen point in pixels (origin bottom left), `param`
// the same point on the code's plane in metres, the code's centre at the origin and the axes those
// of the locator's module grid (for a code seen as printed: first axis down the printed code,
// second across it to the right).
//
//     auto poses = PNP::PNPoses(samples, 0.1f, camera, Pose::Identity());
//
// Work is in single precision; closest-sample distances are in double.

#include <functional>
#include <optional>
#include <vector>

#include "app/qr/PinholeCamera.h"
#include "app/qr/PoseResult.h"
#include "app/qr/Sample.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace QRHarbor {

class PNP {
public:
    // Bisection steps of the three-point solver.
    static inline int iterations = 20;
    // When set, every candidate's triangle and rays go to `debugLine`.
    static inline bool debugMode = false;
    static inline std::function<void(eng::Vector3 from, eng::Vector3 to)> debugLine;
    // Groups of candidates whose mean forward directions differ by more than this are split.
    static constexpr float kOutlierAngle = 15;

    // An index in [0, count), uniformly at random.
    using RandomIndex = std::function<int(int count)>;
    // The picks PNPoses makes without a RandomIndex: a generator per thread, seeded at random.
    static int DefaultRandomIndex(int count);

    static std::vector<PoseResult> PNPoses(const std::vector<Sample>& samples, float width,
                                           const PinholeCamera& camera, const Pose& offset);
    static std::vector<PoseResult> PNPoses(const std::vector<Sample>& samples, float width,
                                           const PinholeCamera& camera, const Pose& offset,
                                           const RandomIndex& random);

    // The index of the sample whose plane point is nearest `target` (the first on ties), if that
    // distance is at most `max`.
    static std::optional<std::size_t> GetClosestSample(Point target, const std::vector<Sample>& pool, double max);

    // True when every interior angle of A -> N -> O -> P lies within [60, 120] degrees (the corner
    // is well formed, despite the name).
    static bool ContainsMalformedCorner(eng::Vector2 a, eng::Vector2 n, eng::Vector2 o, eng::Vector2 p);

    // Picks the depth order from the apparent scales of segment pairs and solves. Screen points
    // then plane points, each in the order apex, next, previous, opposite. Returns the distances
    // of apex, next and previous along their rays.
    static eng::Vector3 P3PStabilized(const PinholeCamera& camera, eng::Vector2 screenA, eng::Vector2 screenN,
                                      eng::Vector2 screenP, eng::Vector2 screenO, eng::Vector2 planeA,
                                      eng::Vector2 planeN, eng::Vector2 planeP, eng::Vector2 planeO);

    // The depth order P3PStabilized assumes.
    static ZOrder ChooseZOrder(eng::Vector2 screenA, eng::Vector2 screenN, eng::Vector2 screenP, eng::Vector2 screenO,
                               eng::Vector2 planeA, eng::Vector2 planeN, eng::Vector2 planeP, eng::Vector2 planeO);

    // The distances (centre, left, right) along the three rays; all 0 when no step found both
    // neighbours on their rays.
    static eng::Vector3 P3P(ZOrder order, const PinholeCamera& camera, eng::Vector2 screenCentre,
                            eng::Vector2 screenLeft, eng::Vector2 screenRight, eng::Vector2 planeCentre,
                            eng::Vector2 planeLeft, eng::Vector2 planeRight);

    // Every solution of the three-point problem: for each choice of near and far intersections the
    // centre's depth range is scanned in `kRootScanSteps` steps for sign changes of the length
    // error, each dip of the error toward zero is scanned again finely (two close roots leave no
    // sign change), and each change is refined by `iterations` bisection steps. Each result holds the
    // distances (centre, left, right) along the rays.
    static constexpr int kRootScanSteps = 128;
    static std::vector<eng::Vector3> P3PRoots(const PinholeCamera& camera, eng::Vector2 screenCentre,
                                              eng::Vector2 screenLeft, eng::Vector2 screenRight,
                                              eng::Vector2 planeCentre, eng::Vector2 planeLeft,
                                              eng::Vector2 planeRight);

    // The distance along the ray (origin p, unit direction d) to the sphere, the near or the far
    // intersection, at least 0; positive infinity when the ray misses it.
    static float IntersectRaySphere(bool nearSide, eng::Vector3 p, eng::Vector3 d, eng::Vector3 s, float r);

    // C, L, R: the 3D points of the plane points c (apex), l and r; o the fourth plane point.
    static PoseResult CalcPose(eng::Vector3 C, eng::Vector3 L, eng::Vector3 R, eng::Vector2 c, eng::Vector2 l,
                               eng::Vector2 r, eng::Vector2 o, float width);

    // (u, v, w) with p = u a + v b + w c.
    static eng::Vector3 Barycentric(eng::Vector2 p, eng::Vector2 a, eng::Vector2 b, eng::Vector2 c);

    static PoseResult ApplyOffset(const PoseResult& candidate, const Pose& offset);

    // The candidates that agree: the list is split around two seeds (the candidate farthest from
    // the mean heading and the one farthest from that), and when the two groups' mean forward
    // directions differ by more than kOutlierAngle the heavier group (by weight) is kept; this
    // repeats until the groups agree.
    static std::vector<PoseResult> RemoveOutliers(const std::vector<PoseResult>& candidates);

    // The mean similarity over all ordered pairs (each candidate with itself included).
    static float GetClusterDiameter(const std::vector<PoseResult>& candidates);
};

}  // namespace QRHarbor
