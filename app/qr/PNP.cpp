/*
 * Turns matched screen and plane points into candidate code poses, then keeps those that agree.
 * PNPoses draws four samples near the code's corners, P3PRoots finds possible depths for three of
 * them, the fourth picks among these, and CalcPose builds a pose for ApplyOffset to move;
 * RemoveOutliers filters the finished list. P3PStabilized is a separate route that guesses one
 * depth order and follows it to one answer. The static settings iterations, debugMode and
 * debugLine are shared by all callers and read without a lock, so they must not change while
 * another thread solves.
 */
#include "app/qr/PNP.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>

namespace QRHarbor {

namespace {

using eng::Vector2;
using eng::Vector3;

constexpr float kRadToDeg = static_cast<float>(180.0 / std::numbers::pi);

Vector2 ToVector(Point p) { return {static_cast<float>(p.x), static_cast<float>(p.y)}; }

// Twice the signed area of the triangle spanned by a and b, positive when b lies counterclockwise
// of a.
float Cross2(Vector2 a, Vector2 b) { return a.x * b.y - a.y * b.x; }

// Degrees between two vectors; nothing when either is (nearly) zero.
std::optional<float> AngleBetween(Vector2 a, Vector2 b) {
    const float lengths = a.Magnitude() * b.Magnitude();
    if (lengths < 1e-15f) return std::nullopt;
    // Rounding can push the cosine of parallel vectors just past 1, where acos returns NaN; the
    // clamp prevents that.
    return std::acos(std::clamp(Vector2::Dot(a, b) / lengths, -1.0f, 1.0f)) * kRadToDeg;
}

// In radians and already halved, unlike AngleBetween, because ThreePoints needs the sine of the
// half angle. A zero-length direction gives 0, the same as coinciding rays.
float HalfAngle(Vector3 a, Vector3 b) {
    const float lengths = a.Magnitude() * b.Magnitude();
    if (lengths < 1e-15f) return 0;
    return std::acos(std::clamp(Vector3::Dot(a, b) / lengths, -1.0f, 1.0f)) / 2;
}

// The apparent size of a segment on the screen per metre of the code plane.
float Scale(Vector2 screenA, Vector2 screenB, Vector2 planeA, Vector2 planeB) {
    return (screenA - screenB).Magnitude() / (planeA - planeB).Magnitude();
}

bool FiniteVector(Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The point of the plane through C, L, R that the plane point p maps to.
Vector3 Lift(Vector2 p, Vector3 C, Vector3 L, Vector3 R, Vector2 c, Vector2 l, Vector2 r) {
    const Vector3 uvw = PNP::Barycentric(p, c, l, r);
    return C * uvw.x + L * uvw.y + R * uvw.z;
}

// A plain sum, not divided by the count: callers use only its direction, which the scale does not
// affect.
Vector3 MeanForward(const std::vector<PoseResult>& list) {
    Vector3 sum;
    for (const auto& candidate : list) sum += candidate.pose.Forward();
    return sum;
}

// Weights are signed areas, so absolute values keep candidates of opposite winding from cancelling
// each other.
float TotalWeight(const std::vector<PoseResult>& list) {
    float sum = 0;
    for (const auto& candidate : list) sum += std::fabs(candidate.weight);
    return sum;
}


// What both three-point solvers start from: the code's side lengths between the three points, the
// camera rays through them, and the depth beyond which the centre point cannot lie.
struct ThreePoints {
    float dCL, dCR, dLR;
    eng::Ray centre, left, right;
    float upper;

    ThreePoints(const PinholeCamera& camera, Vector2 screenCentre, Vector2 screenLeft, Vector2 screenRight,
                Vector2 planeCentre, Vector2 planeLeft, Vector2 planeRight)
        : dCL((planeCentre - planeLeft).Magnitude()),
          dCR((planeCentre - planeRight).Magnitude()),
          dLR((planeLeft - planeRight).Magnitude()),
          centre(camera.ScreenPointToRay(screenCentre)),
          left(camera.ScreenPointToRay(screenLeft)),
          right(camera.ScreenPointToRay(screenRight)) {
        // Two points a distance d apart, equally far from the camera and seen under angle x, are d
        // / 2 / sin(x / 2) away. Taking the longer side, the larger quotient and ten percent on
        // top makes this a search limit. With both sides 0.1 m and 10 degrees between the rays, g
        // is 0.05, the quotient about 0.574 and upper about 0.631. Coinciding rays divide by zero,
        // which is why both solvers test upper for being finite.
        const float g = std::max(dCL, dCR) / 2;
        upper = 1.1f * std::max(g / std::sin(HalfAngle(centre.direction, left.direction)),
                                g / std::sin(HalfAngle(centre.direction, right.direction)));
    }
};
}  // namespace

// count must be at least 1, since the distribution needs a non-empty range. The generator is per
// thread, so concurrent callers need no lock.
int PNP::DefaultRandomIndex(int count) {
    thread_local std::mt19937 generator{std::random_device{}()};
    return std::uniform_int_distribution<int>(0, count - 1)(generator);
}

std::vector<PoseResult> PNP::PNPoses(const std::vector<Sample>& samples, float width, const PinholeCamera& camera,
                                     const Pose& offset) {
    // The random drop makes results vary from run to run; pass a fixed RandomIndex to the other
    // overload for repeatable output.
    return PNPoses(samples, width, camera, offset, DefaultRandomIndex);
}

std::vector<PoseResult> PNP::PNPoses(const std::vector<Sample>& samples, float width, const PinholeCamera& camera,
                                     const Pose& offset, const RandomIndex& random) {
    std::vector<Sample> pool = samples;
    std::vector<PoseResult> results;
    const double a = width / 2.0;
    // Listed as a cycle around the square, so that s[i + 1] and s[i + 3], modulo 4, are the
    // neighbours of s[i] and s[i + 2] is opposite. The apex rotation below depends on this order.
    const Point targets[4] = {{-a, -a}, {a, -a}, {a, a}, {-a, a}};
    // Each pass removes four samples and puts three back, so n samples allow at most n - 3 passes.
    // With up to four apexes per pass, 20 samples give at most 17 * 4 = 68 candidates.
    while (pool.size() > 3) {
        Sample s[4];
        bool complete = true;
        for (int k = 0; k < 4 && complete; ++k) {
            // The reach is half the code's width: for a width of 0.1 the corner is at (-0.05,
            // -0.05) and a sample at (-0.03, -0.02), about 0.036 away, qualifies, while one at the
            // code's centre, about 0.071 away, does not.
            const auto index = GetClosestSample(targets[k], pool, a);
            if (!index) {
                complete = false;
                break;
            }
            s[k] = pool[*index];
            // Taken out at once so that the same sample cannot serve two corners.
            pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(*index));
        }
        if (!complete) break;
        // The clamp guards against a supplied RandomIndex that returns a value out of range: if
        // dropped matched none of the four, all would go back and the loop would never end.
        const int dropped = std::clamp(random(3), 0, 2);
        for (int k = 0; k < 4; ++k)
            if (k != dropped) pool.push_back(s[k]);

        for (int i = 0; i < 4; ++i) {
            const Sample& A = s[i];
            const Sample& N = s[(i + 1) % 4];
            const Sample& O = s[(i + 2) % 4];
            const Sample& P = s[(i + 3) % 4];
            const Vector2 pa = ToVector(A.param), pn = ToVector(N.param), po = ToVector(O.param),
                          pp = ToVector(P.param);
            // A true result means well-formed angles, so this skips the bad shapes. It also keeps
            // the three plane points from being collinear, which Barycentric needs in order not to
            // divide by zero.
            if (!ContainsMalformedCorner(pa, pn, po, pp)) continue;
            const Vector2 sa = ToVector(A.image), sn = ToVector(N.image), sp = ToVector(P.image),
                          so = ToVector(O.image);
            const auto rayA = camera.ScreenPointToRay(sa), rayN = camera.ScreenPointToRay(sn),
                       rayP = camera.ScreenPointToRay(sp);
            // In pixels: half a percent of the apex-to-opposite distance, but at least 2. The
            // floor applies up to 400 pixels; a distance of 1000 allows 5.
            const float tolerance = std::max(2.0f, 0.005f * (sa - so).Magnitude());
            std::optional<PoseResult> found;
            // Starting at the tolerance lets one comparison do both jobs: the first accepted root
            // must be within tolerance, and later ones must be at least as good as the best so
            // far.
            float bestError = tolerance;
            Vector3 C, L, R;
            for (const Vector3 t : P3PRoots(camera, sa, sn, sp, pa, pn, pp)) {
                // A solve that found nothing (0) or ran off (non-finite) gives no candidate.
                if (!(t.x > 0 && t.y > 0 && t.z > 0) || !FiniteVector(t)) continue;
                const Vector3 c = rayA.GetPoint(t.x), l = rayN.GetPoint(t.y), r = rayP.GetPoint(t.z);
                // The cross product's length is twice the triangle's area; a sliver near zero has
                // no usable normal for CalcPose.
                if (Vector3::Cross(l - c, r - c).Magnitude() <= 0.00001f) continue;
                if ((Lift({-1, 0}, c, l, r, pa, pn, pp) - Lift({0, 0}, c, l, r, pa, pn, pp)).Magnitude() <= 0.00001f)
                    continue;
                // The fourth sample, which the solve does not use, tells the true solution apart.
                const auto seenO = camera.WorldToScreenPoint(Lift(po, c, l, r, pa, pn, pp));
                if (!seenO) continue;
                const float error = (*seenO - so).Magnitude();
                // Written as a negated comparison so that a NaN error is rejected too.
                if (!(error <= bestError)) continue;
                PoseResult candidate = CalcPose(c, l, r, pa, pn, pp, po, width);
                if (!FiniteVector(candidate.pose.position)) continue;
                found = candidate;
                bestError = error;
                C = c, L = l, R = r;
            }
            if (!found) continue;
            const PoseResult candidate = *found;
            // Calling an empty std::function throws, so the flag alone is not enough.
            if (debugMode && debugLine) {
                debugLine(C, L);
                debugLine(L, R);
                debugLine(R, C);
                debugLine(rayA.origin, C);
                debugLine(rayN.origin, L);
                debugLine(rayP.origin, R);
            }
            results.push_back(ApplyOffset(candidate, offset));
        }
    }
    return RemoveOutliers(results);
}

std::optional<std::size_t> PNP::GetClosestSample(Point target, const std::vector<Sample>& pool, double max) {
    std::optional<std::size_t> best;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < pool.size(); ++i) {
        const double distance = eng::Distance(pool[i].param, target);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    // An empty pool leaves best unset, and a NaN distance never beats the current best, so both
    // end as nothing.
    if (best && bestDistance <= max) return best;
    return std::nullopt;
}

bool PNP::ContainsMalformedCorner(Vector2 a, Vector2 n, Vector2 o, Vector2 p) {
    // Each corner with its two neighbours in the cycle A -> N -> O -> P.
    const Vector2 corners[4][3] = {{a, n, p}, {n, a, o}, {o, n, p}, {p, a, o}};
    for (const auto& [corner, first, second] : corners) {
        const auto angle = AngleBetween(first - corner, second - corner);
        if (!angle || *angle < 60 || *angle > 120) return false;
    }
    return true;
}

Vector3 PNP::P3PStabilized(const PinholeCamera& camera, Vector2 screenA, Vector2 screenN, Vector2 screenP,
                           Vector2 screenO, Vector2 planeA, Vector2 planeN, Vector2 planeP, Vector2 planeO) {
    const ZOrder order = ChooseZOrder(screenA, screenN, screenP, screenO, planeA, planeN, planeP, planeO);
    return P3P(order, camera, screenA, screenN, screenP, planeA, planeN, planeP);
}

ZOrder PNP::ChooseZOrder(Vector2 screenA, Vector2 screenN, Vector2 screenP, Vector2 screenO, Vector2 planeA,
                         Vector2 planeN, Vector2 planeP, Vector2 planeO) {
    auto scale = [&](Vector2 sp, Vector2 sq, Vector2 pp, Vector2 pq) { return Scale(sp, sq, pp, pq); };
    // A larger scale is taken to mean a nearer segment. The diagonals N-P and A-O are compared
    // first, then one pair of opposite sides settles the order; equal scales fall to the second
    // choice. For example, 300 pixels over 0.1 m is 3000 per metre and beats 280 pixels over the
    // same length.
    if (scale(screenN, screenP, planeN, planeP) > scale(screenA, screenO, planeA, planeO))
        return scale(screenN, screenO, planeN, planeO) > scale(screenP, screenA, planeP, planeA) ? ZOrder::CXX
                                                                                               : ZOrder::XXC;
    return scale(screenO, screenP, planeO, planeP) > scale(screenA, screenN, planeA, planeN) ? ZOrder::LCR
                                                                                           : ZOrder::RCL;
}

Vector3 PNP::P3P(ZOrder order, const PinholeCamera& camera, Vector2 screenCentre, Vector2 screenLeft,
                 Vector2 screenRight, Vector2 planeCentre, Vector2 planeLeft, Vector2 planeRight) {
    const ThreePoints t(camera, screenCentre, screenLeft, screenRight, planeCentre, planeLeft, planeRight);
    const float dCL = t.dCL, dCR = t.dCR, dLR = t.dLR;
    const eng::Ray &centre = t.centre, &left = t.left, &right = t.right;
    float lower = 0;
    float upper = t.upper;
    Vector3 result;
    // Rays through one point bound nothing: no step could place the neighbours.
    if (!std::isfinite(upper)) return result;
    // CXX takes the near intersection for both neighbours and XXC the far one for both; RCL takes
    // only the left near, LCR only the right.
    const bool leftNear = order == ZOrder::RCL || order == ZOrder::CXX;
    const bool rightNear = order == ZOrder::LCR || order == ZOrder::CXX;
    // Whether a gap between the neighbours longer than dLR calls for a smaller centre depth. This
    // holds when both neighbours use the same kind of intersection; the mixed orders move the
    // other way.
    const bool longMeansFar = order == ZOrder::XXC || order == ZOrder::CXX;
    for (int step = 0; step < iterations; ++step) {
        const float q = (lower + upper) / 2;
        const Vector3 s = centre.GetPoint(q);
        const float xL = IntersectRaySphere(leftNear, left.origin, left.direction, s, dCL);
        const float xR = IntersectRaySphere(rightNear, right.origin, right.direction, s, dCR);
        // Infinity means a neighbour's ray misses the sphere around the centre point, which is
        // treated as too deep. Zero, below, means the intersection was clamped at the camera,
        // which is treated as too shallow.
        if (std::isinf(xL) || std::isinf(xR)) {
            upper = q;
        } else if (xL == 0 || xR == 0) {
            lower = q;
        } else {
            const bool tooLong = (left.GetPoint(xL) - right.GetPoint(xR)).Magnitude() > dLR;
            if (tooLong == longMeansFar) upper = q;
            else lower = q;
            // Only steps with both neighbours found are stored, so a later miss leaves the last
            // usable triple in place.
            result = {q, xL, xR};
        }
    }
    return result;
}

std::vector<Vector3> PNP::P3PRoots(const PinholeCamera& camera, Vector2 screenCentre, Vector2 screenLeft,
                                   Vector2 screenRight, Vector2 planeCentre, Vector2 planeLeft, Vector2 planeRight) {
    const ThreePoints t(camera, screenCentre, screenLeft, screenRight, planeCentre, planeLeft, planeRight);
    // Plain names, not a structured binding: the lambdas below capture them.
    const float dCL = t.dCL, dCR = t.dCR, dLR = t.dLR, upper = t.upper;
    const eng::Ray &centre = t.centre, &left = t.left, &right = t.right;
    std::vector<Vector3> roots;
    // The second test also rejects zero, which would make every scan step empty.
    if (!std::isfinite(upper) || !(upper > 0)) return roots;

    // Each neighbour's ray can cross its sphere twice, so the four near and far pairings are
    // searched separately.
    for (const bool leftNear : {false, true})
        for (const bool rightNear : {false, true}) {
            // The length error at depth q, with the neighbours' distances; nothing where a sphere
            // is missed or a neighbour would sit at the camera.
            auto evaluate = [&](float q, float& xL, float& xR) -> std::optional<float> {
                const Vector3 s = centre.GetPoint(q);
                xL = IntersectRaySphere(leftNear, left.origin, left.direction, s, dCL);
                xR = IntersectRaySphere(rightNear, right.origin, right.direction, s, dCR);
                if (std::isinf(xL) || std::isinf(xR) || xL == 0 || xR == 0) return std::nullopt;
                return (left.GetPoint(xL) - right.GetPoint(xR)).Magnitude() - dLR;
            };
            float xL = 0, xR = 0;
            // Refines a sign change between lo and hi.
            auto bisect = [&](float lo, float hi, bool risingAtHi) {
                for (int k = 0; k < iterations; ++k) {
                    const float mid = (lo + hi) / 2;
                    const auto m = evaluate(mid, xL, xR);
                    // A gap (a sphere missed) inside the bracket: the sign jumped across it, there
                    // is no root here.
                    if (!m) return;
                    ((*m > 0) == risingAtHi ? hi : lo) = mid;
                }
                const float q0 = (lo + hi) / 2;
                // The repeated call is needed for its side effect: xL and xR still belong to an
                // earlier midpoint, and this sets them for q0. A root where either sphere is
                // missed is not stored.
                if (evaluate(q0, xL, xR)) roots.push_back({q0, xL, xR});
            };
            // Sign changes between consecutive samples of [from, to].
            auto scan = [&](float from, float to, int steps, std::vector<std::optional<float>>* values) {
                std::optional<float> previous = evaluate(from, xL, xR);
                if (values) values->push_back(previous);
                for (int step = 1; step <= steps; ++step) {
                    const float q = from + (to - from) * step / steps;
                    const auto value = evaluate(q, xL, xR);
                    if (values) values->push_back(value);
                    // Both samples must have a value, since a sign change across a gap proves no
                    // root. The new value's sign tells bisect which end to move.
                    if (value && previous && ((*value > 0) != (*previous > 0)))
                        bisect(from + (to - from) * (step - 1) / steps, q, *value > 0);
                    previous = value;
                }
            };
            std::vector<std::optional<float>> values;
            const float step = upper / kRootScanSteps;
            // Starts one step out because depth 0 is the camera itself. With kRootScanSteps - 1
            // intervals the samples stay a whole step apart, so values[i] belongs to depth step *
            // (1 + i).
            scan(step, upper, kRootScanSteps - 1, &values);
            // Two roots closer than a step leave no sign change but a dip of |error| toward zero:
            // such a dip is scanned again finely.
            // Near the end of a range where a sphere meets its ray the error changes fast, so the
            // steps at such an edge are scanned again too.
            for (std::size_t i = 1; i + 1 < values.size(); ++i) {
                const auto &a = values[i - 1], &b = values[i], &c = values[i + 1];
                if (!b) continue;
                const float q = step * (1 + static_cast<float>(i));
                const bool edge = !a || !c;
                const bool dip = a && c && (*a > 0) == (*b > 0) && (*b > 0) == (*c > 0) &&
                                 std::fabs(*b) < std::fabs(*a) && std::fabs(*b) <= std::fabs(*c);
                // Covers both adjacent steps with 32 finer ones, each a sixteenth of a coarse
                // step. For i = 10 that is from 10 to 12 steps. At an edge this can find a root
                // the first scan already stored, so the list may repeat a root; PNPoses keeps a
                // single best one and is unaffected.
                if (edge || dip) scan(q - step, q + step, 32, nullptr);
            }
        }
    return roots;
}

// Solves t * t + 2bt + c = 0 for the distance t, which requires d to have unit length. From the
// origin along +z, a sphere at z = 5 with radius 3 gives b = -5, c = 16 and root 3, so near is 2
// and far is 8.
float PNP::IntersectRaySphere(bool nearSide, Vector3 p, Vector3 d, Vector3 s, float r) {
    const Vector3 m = p - s;
    const float b = Vector3::Dot(m, d);
    const float c = Vector3::Dot(m, m) - r * r;
    const float discriminant = b * b - c;
    // With b and c both positive the ray starts outside the sphere and points away from it, so
    // both crossings lie behind.
    if ((b > 0 && c > 0) || discriminant < 0) return std::numeric_limits<float>::infinity();
    const float root = std::sqrt(discriminant);
    const float t = nearSide ? -b - root : root - b;
    // A start inside the sphere has its near crossing behind the ray, which becomes 0; both
    // solvers treat that 0 as no usable neighbour.
    return std::max(t, 0.0f);
}

PoseResult PNP::CalcPose(Vector3 C, Vector3 L, Vector3 R, Vector2 c, Vector2 l, Vector2 r, Vector2 o, float width) {
    auto lift = [&](Vector2 p) { return Lift(p, C, L, R, c, l, r); };
    // The apexes of a cycle share one winding, so the normal falls on the same side whichever
    // sample is the apex.
    const Vector3 normal = Vector3::Cross(L - C, R - C).Normalized();
    PoseResult result;
    result.pose.position = lift({0, 0});
    // Forward is the plane's negative first axis. The lifted point is a metre from the centre,
    // usually far outside the triangle, which works because the barycentric map extends over the
    // whole plane.
    const Vector3 forward = (lift({-1, 0}) - result.pose.position).Normalized();
    result.pose.rotation = eng::Quaternion::LookRotation(forward, -normal);
    const float h = width / 2;
    result.corners = {lift({-h, -h}), lift({h, -h}), lift({h, h}), lift({-h, h})};
    // Twice the signed area of the quadrilateral c, l, o, r, as two triangles. A full square of
    // side 0.1 gives 0.02, so widely spread samples count for more in RemoveOutliers.
    result.weight = Cross2(l - c, r - c) + Cross2(r - o, l - o);
    return result;
}

Vector3 PNP::Barycentric(Vector2 p, Vector2 a, Vector2 b, Vector2 c) {
    const Vector2 e1 = b - a, e2 = c - a, e3 = p - a;
    const float g11 = Vector2::Dot(e1, e1), g12 = Vector2::Dot(e1, e2), g22 = Vector2::Dot(e2, e2);
    const float g31 = Vector2::Dot(e3, e1), g32 = Vector2::Dot(e3, e2);
    // Zero when a, b and c are collinear, so callers must pass a real triangle. For a = (0, 0), b
    // = (2, 0), c = (0, 2) and p = (1, 1), den is 16, v and w are 0.5 and u is 0.
    const float den = g11 * g22 - g12 * g12;
    const float v = (g22 * g31 - g12 * g32) / den;
    const float w = (g11 * g32 - g12 * g31) / den;
    return {1 - v - w, v, w};
}

PoseResult PNP::ApplyOffset(const PoseResult& candidate, const Pose& offset) {
    if (Pose::ExactlyEqual(offset, Pose::Identity())) return candidate;
    PoseResult moved = candidate;
    // The offset is given in the code's own axes, so it is turned by the candidate's rotation
    // before being added.
    moved.pose.position = candidate.pose.position + candidate.pose.rotation * offset.position;
    moved.pose.rotation = candidate.pose.rotation * offset.rotation;
    moved.corners.fill(moved.pose.position);
    return moved;
}

std::vector<PoseResult> PNP::RemoveOutliers(const std::vector<PoseResult>& candidates) {
    std::vector<PoseResult> list = candidates;
    // Each split removes at least one candidate, so this ends.
    while (list.size() > 1) {
        const Vector3 mean = MeanForward(list);
        auto farthestFrom = [&](Vector3 direction) {
            std::size_t best = 0;
            float bestDot = std::numeric_limits<float>::infinity();
            for (std::size_t i = 0; i < list.size(); ++i) {
                // The smallest dot product marks the heading that differs most from the given
                // direction.
                const float dot = Vector3::Dot(list[i].pose.Forward(), direction);
                if (dot < bestDot) bestDot = dot, best = i;
            }
            return best;
        };
        const PoseResult seedA = list[farthestFrom(mean)];
        const PoseResult seedB = list[farthestFrom(seedA.pose.Forward())];
        std::vector<PoseResult> groupA, groupB;
        // A larger Difference counts as closer to the seed here, and ties go to groupB. Identical
        // seeds therefore leave groupA empty, which ends the loop below.
        for (const auto& candidate : list)
            (PoseResult::Difference(candidate, seedA) > PoseResult::Difference(candidate, seedB) ? groupA : groupB)
                .push_back(candidate);
        if (groupA.empty() || groupB.empty()) break;
        if (Vector3::Angle(MeanForward(groupA), MeanForward(groupB)) <= kOutlierAngle) break;
        const float weightA = TotalWeight(groupA), weightB = TotalWeight(groupB);
        // Equal weights are settled by the number of candidates; if that is equal too, groupB
        // stays.
        const bool keepA = weightA > weightB || (weightA == weightB && groupA.size() > groupB.size());
        list = keepA ? std::move(groupA) : std::move(groupB);
    }
    return list;
}

float PNP::GetClusterDiameter(const std::vector<PoseResult>& candidates) {
    if (candidates.empty()) return 0;
    float sum = 0;
    for (const auto& a : candidates)
        for (const auto& b : candidates) sum += PoseResult::Difference(a, b);
    const auto n = static_cast<float>(candidates.size());
    // The divisor is n * n because the loops visit ordered pairs, self-pairs included; for two
    // candidates it is 4.
    return sum / (n * n);
}

}  // namespace QRHarbor
