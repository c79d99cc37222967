#include "app/qr/PlanarPose.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "app/qr/PNP.h"

namespace QRHarbor {

namespace {

struct V3 {
    double x = 0, y = 0, z = 0;
    V3 operator+(V3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    V3 operator-(V3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    V3 operator*(double s) const { return {x * s, y * s, z * s}; }
    double Dot(V3 o) const { return x * o.x + y * o.y + z * o.z; }
    V3 Cross(V3 o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    double Norm() const { return std::sqrt(Dot(*this)); }
    V3 Unit() const { return *this * (1 / Norm()); }
};

// A rotation as its three columns: the plane's first axis, its second, and their cross product.
struct Rotation {
    V3 c1, c2, c3;
    V3 Apply(V3 p) const { return c1 * p.x + c2 * p.y + c3 * p.z; }
};

// exp([w]x) R: R turned by the rotation vector w.
Rotation Turned(const Rotation& r, V3 w) {
    const double angle = w.Norm();
    if (angle < 1e-15) return r;
    const V3 k = w * (1 / angle);
    const double c = std::cos(angle), s = std::sin(angle);
    auto rotate = [&](V3 v) { return v * c + k.Cross(v) * s + k * (k.Dot(v) * (1 - c)); };
    return {rotate(r.c1), rotate(r.c2), rotate(r.c3)};
}

struct Model {
    Rotation r;
    V3 t;
    V3 ToCamera(Point p) const { return r.c1 * p.x + r.c2 * p.y + t; }
};

// Solves the n x n system a x = b (row-major) by Gaussian elimination with partial pivoting;
// false when it is (nearly) singular.
bool Solve(std::vector<double> a, std::vector<double> b, int n, std::vector<double>& x) {
    double scale = 0;
    for (double v : a) scale = std::max(scale, std::fabs(v));
    if (!(scale > 0)) return false;
    for (int col = 0; col < n; ++col) {
        int pivot = col;
        for (int row = col + 1; row < n; ++row)
            if (std::fabs(a[row * n + col]) > std::fabs(a[pivot * n + col])) pivot = row;
        if (!(std::fabs(a[pivot * n + col]) > 1e-12 * scale)) return false;
        if (pivot != col) {
            for (int k = 0; k < n; ++k) std::swap(a[col * n + k], a[pivot * n + k]);
            std::swap(b[col], b[pivot]);
        }
        for (int row = col + 1; row < n; ++row) {
            const double f = a[row * n + col] / a[col * n + col];
            for (int k = col; k < n; ++k) a[row * n + k] -= f * a[col * n + k];
            b[row] -= f * b[col];
        }
    }
    x.assign(n, 0);
    for (int row = n - 1; row >= 0; --row) {
        double sum = b[row];
        for (int k = row + 1; k < n; ++k) sum -= a[row * n + k] * x[k];
        x[row] = sum / a[row * n + row];
    }
    return std::all_of(x.begin(), x.end(), [](double v) { return std::isfinite(v); });
}

// Moves the points' centroid to the origin and their mean distance from it to sqrt(2); the
// similarity as (scale, shift x, shift y).
std::array<double, 3> Normalisation(const std::vector<Point>& points) {
    double mx = 0, my = 0;
    for (const auto& p : points) mx += p.x, my += p.y;
    mx /= static_cast<double>(points.size()), my /= static_cast<double>(points.size());
    double spread = 0;
    for (const auto& p : points) spread += std::hypot(p.x - mx, p.y - my);
    spread /= static_cast<double>(points.size());
    const double s = spread > 0 ? std::sqrt(2.0) / spread : 1;
    return {s, -s * mx, -s * my};
}

struct Residuals {
    std::vector<double> values;  // x and y per sample, pixels
    bool inFront = true;
};

class Fitter {
public:
    Fitter(const std::vector<Sample>& samplesIn, const PinholeCamera& cameraIn)
        : samples(samplesIn), camera(cameraIn) {}

    Residuals Evaluate(const Model& m, const std::vector<std::size_t>& use) const {
        Residuals out;
        out.values.reserve(use.size() * 2);
        for (std::size_t i : use) {
            const V3 p = m.ToCamera(samples[i].param);
            if (!(p.z > 1e-9)) out.inFront = false;
            const double z = std::max(p.z, 1e-9);
            out.values.push_back(camera.cx + camera.fx * p.x / z - samples[i].image.x);
            out.values.push_back(camera.cy + camera.fy * p.y / z - samples[i].image.y);
        }
        return out;
    }

    // Huber-weighted Levenberg-Marquardt over a turn of the rotation and the translation.
    Model Refine(Model m, const std::vector<std::size_t>& use) const {
        double lambda = 1e-3;
        auto cost = [](const Residuals& r) { return Cost(r); };
        Residuals current = Evaluate(m, use);
        double currentCost = cost(current);
        const double depth = std::max(std::fabs(m.t.z), 1e-6);
        for (int iteration = 0; iteration < PlanarPose::kIterations; ++iteration) {
            // Numeric Jacobian by central differences: 6 parameters, two rows per sample.
            const double steps[6] = {1e-6, 1e-6, 1e-6, 1e-6 * depth, 1e-6 * depth, 1e-6 * depth};
            std::vector<std::array<double, 6>> jacobian(current.values.size());
            for (int k = 0; k < 6; ++k) {
                auto moved = [&](double sign) {
                    double d[6] = {};
                    d[k] = sign * steps[k];
                    return Evaluate(Apply(m, d), use).values;
                };
                const auto plus = moved(1), minus = moved(-1);
                for (std::size_t row = 0; row < jacobian.size(); ++row)
                    jacobian[row][k] = (plus[row] - minus[row]) / (2 * steps[k]);
            }
            // Huber's weights per sample.
            std::vector<double> weights(current.values.size());
            for (std::size_t k = 0; k + 1 < current.values.size(); k += 2) {
                const double e = std::hypot(current.values[k], current.values[k + 1]);
                weights[k] = weights[k + 1] = e <= PlanarPose::kHuberPixels ? 1 : PlanarPose::kHuberPixels / e;
            }
            std::vector<double> normal(36, 0), gradient(6, 0);
            for (std::size_t row = 0; row < jacobian.size(); ++row) {
                for (int a = 0; a < 6; ++a) {
                    gradient[a] -= weights[row] * jacobian[row][a] * current.values[row];
                    for (int b = 0; b < 6; ++b) normal[a * 6 + b] += weights[row] * jacobian[row][a] * jacobian[row][b];
                }
            }
            bool improved = false;
            for (int attempt = 0; attempt < 8 && !improved; ++attempt) {
                std::vector<double> damped = normal, delta;
                for (int a = 0; a < 6; ++a) damped[a * 6 + a] += lambda * std::max(normal[a * 6 + a], 1e-12);
                if (!Solve(damped, gradient, 6, delta)) {
                    lambda *= 10;
                    continue;
                }
                const Model next = Apply(m, delta.data());
                const Residuals r = Evaluate(next, use);
                const double nextCost = cost(r);
                if (nextCost < currentCost) {
                    const double gain = currentCost - nextCost;
                    m = next, current = r, currentCost = nextCost;
                    lambda = std::max(lambda / 10, 1e-9);
                    improved = true;
                    if (gain < 1e-10 * (1 + currentCost)) return m;
                } else {
                    lambda *= 10;
                }
            }
            if (!improved) break;
        }
        return m;
    }

    // Huber's loss over the samples' reprojection errors; infinite with a sample behind the camera.
    static double Cost(const Residuals& r) {
        constexpr double k = PlanarPose::kHuberPixels;
        double sum = 0;
        for (std::size_t i = 0; i + 1 < r.values.size(); i += 2) {
            const double e = std::hypot(r.values[i], r.values[i + 1]);
            sum += e <= k ? e * e : 2 * k * e - k * k;
        }
        return r.inFront ? sum : std::numeric_limits<double>::infinity();
    }

    static Model Apply(const Model& m, const double* d) {
        return {Turned(m.r, {d[0], d[1], d[2]}), m.t + V3{d[3], d[4], d[5]}};
    }

private:
    const std::vector<Sample>& samples;
    const PinholeCamera& camera;
};

// The pose from a homography to normalised image points: its first two columns are the plane's
// axes scaled by 1 / depth, the third the centre.
std::optional<Model> Decompose(const PlanarPose::Homography& h) {
    const V3 h1{h[0], h[3], h[6]}, h2{h[1], h[4], h[7]}, h3{h[2], h[5], h[8]};
    const double n1 = h1.Norm(), n2 = h2.Norm();
    if (!(n1 > 0 && n2 > 0)) return std::nullopt;
    double s = 2 / (n1 + n2);
    if (h3.z * s < 0) s = -s;  // the code lies in front of the camera
    const V3 a = (h1 * s).Unit(), b = (h2 * s).Unit();
    // The two axes made square to each other, symmetrically.
    const V3 m = (a + b).Unit(), p = (a - b).Unit();
    const V3 c1 = (m + p) * (1 / std::sqrt(2.0)), c2 = (m - p) * (1 / std::sqrt(2.0));
    Model model{{c1, c2, c1.Cross(c2)}, h3 * s};
    if (!std::isfinite(model.t.x + model.t.y + model.t.z + c1.x + c1.y + c1.z + c2.x + c2.y + c2.z))
        return std::nullopt;
    return model;
}

// The pose tilted the other way about the line of sight to the code's centre: its axes reflected
// in the plane square to that line, which leaves their view from afar as it was.
Model Mirrored(const Model& m) {
    const V3 v = m.t.Unit();
    auto reflect = [&](V3 a) { return a - v * (2 * a.Dot(v)); };
    const V3 c1 = reflect(m.r.c1), c2 = reflect(m.r.c2);
    return {{c1, c2, c1.Cross(c2)}, m.t};
}

double HullArea(std::vector<Point> points) {
    if (points.size() < 3) return 0;
    std::sort(points.begin(), points.end(), [](Point a, Point b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    auto cross = [](Point o, Point a, Point b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
    std::vector<Point> hull(2 * points.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
        hull[k++] = points[i];
    }
    for (std::size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && cross(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
        hull[k++] = points[i];
    }
    hull.resize(k - 1);
    double area = 0;
    for (std::size_t i = 0; i < hull.size(); ++i) {
        const Point a = hull[i], b = hull[(i + 1) % hull.size()];
        area += a.x * b.y - b.x * a.y;
    }
    return std::fabs(area) / 2;
}

double Rms(const Residuals& r) {
    double sum = 0;
    for (double v : r.values) sum += v * v;
    return r.values.empty() ? 0 : std::sqrt(sum / static_cast<double>(r.values.size() / 2));
}

eng::Vector3 ToWorld(const PinholeCamera& camera, V3 p) {
    return camera.pose.position + camera.pose.rotation * eng::Vector3(static_cast<float>(p.x), static_cast<float>(p.y),
                                                                      static_cast<float>(p.z));
}

}  // namespace

std::optional<PlanarPose::Homography> PlanarPose::PlaneToImage(const std::vector<Point>& plane,
                                                               const std::vector<Point>& normalised) {
    if (plane.size() != normalised.size() || plane.size() < kMinSamples) return std::nullopt;
    const auto np = Normalisation(plane), ni = Normalisation(normalised);
    // Rows of the linear system in the eight unknowns h0..h7 (h8 = 1), as normal equations.
    std::vector<double> ata(64, 0), atb(8, 0);
    auto addRow = [&](const std::array<double, 8>& row, double rhs) {
        for (int a = 0; a < 8; ++a) {
            atb[a] += row[a] * rhs;
            for (int b = 0; b < 8; ++b) ata[a * 8 + b] += row[a] * row[b];
        }
    };
    for (std::size_t i = 0; i < plane.size(); ++i) {
        const double x = np[0] * plane[i].x + np[1], y = np[0] * plane[i].y + np[2];
        const double u = ni[0] * normalised[i].x + ni[1], v = ni[0] * normalised[i].y + ni[2];
        addRow({x, y, 1, 0, 0, 0, -u * x, -u * y}, u);
        addRow({0, 0, 0, x, y, 1, -v * x, -v * y}, v);
    }
    std::vector<double> h;
    if (!Solve(ata, atb, 8, h)) return std::nullopt;
    // Undo both normalisations: H = Ni^-1 * Hn * Np.
    const double hn[9] = {h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7], 1};
    const double tp[9] = {np[0], 0, np[1], 0, np[0], np[2], 0, 0, 1};
    const double ti[9] = {1 / ni[0], 0, -ni[1] / ni[0], 0, 1 / ni[0], -ni[2] / ni[0], 0, 0, 1};
    auto multiply = [](const double* a, const double* b, double* out) {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) out[r * 3 + c] = a[r * 3] * b[c] + a[r * 3 + 1] * b[3 + c] + a[r * 3 + 2] * b[6 + c];
    };
    double tmp[9], out[9];
    multiply(hn, tp, tmp);
    multiply(ti, tmp, out);
    if (!(std::fabs(out[8]) > 1e-300)) return std::nullopt;
    Homography result;
    for (int k = 0; k < 9; ++k) result[k] = out[k] / out[8];
    if (!std::all_of(result.begin(), result.end(), [](double v) { return std::isfinite(v); })) return std::nullopt;
    return result;
}

std::optional<PlanarFit> PlanarPose::Fit(const std::vector<Sample>& samples, float width, const PinholeCamera& camera,
                                         const Pose& offset, std::string& why) {
    if (samples.size() < kMinSamples) {
        why = "fewer than " + std::to_string(kMinSamples) + " samples (" + std::to_string(samples.size()) + ")";
        return std::nullopt;
    }
    std::vector<Point> plane, normalised;
    for (const auto& s : samples) {
        plane.push_back(s.param);
        normalised.push_back({(s.image.x - camera.cx) / camera.fx, (s.image.y - camera.cy) / camera.fy});
    }
    const auto homography = PlaneToImage(plane, normalised);
    if (!homography) {
        why = "the samples span no plane (they lie on a line or on one point)";
        return std::nullopt;
    }
    auto model = Decompose(*homography);
    if (!model) {
        why = "the samples' homography gives no pose";
        return std::nullopt;
    }

    Fitter fitter(samples, camera);
    std::vector<std::size_t> use(samples.size());
    std::iota(use.begin(), use.end(), 0);
    // A small or distant code seen at a slant looks nearly the same tilted the other way about the
    // line of sight; the homography may pick either. Both are refined and the better one kept.
    Model fitted = fitter.Refine(*model, use);
    {
        const Model mirrored = fitter.Refine(Mirrored(fitted), use);
        if (Fitter::Cost(fitter.Evaluate(mirrored, use)) < Fitter::Cost(fitter.Evaluate(fitted, use))) fitted = mirrored;
    }
    // One outlier pass: samples far beyond the others' spread are dropped and the rest refitted,
    // as long as enough remain.
    {
        const Residuals r = fitter.Evaluate(fitted, use);
        std::vector<double> errors;
        for (std::size_t k = 0; k + 1 < r.values.size(); k += 2) errors.push_back(std::hypot(r.values[k], r.values[k + 1]));
        std::vector<double> sorted = errors;
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
        const double limit = std::max(3.0, kOutlierDeviations * 1.4826 * sorted[sorted.size() / 2]);
        std::vector<std::size_t> kept;
        for (std::size_t k = 0; k < errors.size(); ++k)
            if (errors[k] <= limit) kept.push_back(use[k]);
        if (kept.size() < use.size() && kept.size() >= std::max(kMinSamples, use.size() / 2)) {
            use = std::move(kept);
            fitted = fitter.Refine(fitted, use);
        }
    }
    const Residuals final = fitter.Evaluate(fitted, use);
    if (!final.inFront || !(fitted.t.z > 0)) {
        why = "no pose puts the code in front of the camera";
        return std::nullopt;
    }

    // The pose as a candidate of the three-point estimator is built: the plane's images of three
    // corners of the code (apex (-h, -h), next (h, -h), previous (-h, h)) with the fourth.
    const double h = width / 2.0;
    const Point c{-h, -h}, l{h, -h}, r{-h, h}, o{h, h};
    auto vec = [](Point p) { return eng::Vector2{static_cast<float>(p.x), static_cast<float>(p.y)}; };
    PlanarFit fit;
    fit.result = PNP::CalcPose(ToWorld(camera, fitted.ToCamera(c)), ToWorld(camera, fitted.ToCamera(l)),
                               ToWorld(camera, fitted.ToCamera(r)), vec(c), vec(l), vec(r), vec(o), width);
    std::vector<Point> keptPlane;
    for (std::size_t i : use) keptPlane.push_back(samples[i].param);
    fit.result.weight = static_cast<float>(2 * HullArea(keptPlane));
    fit.result = PNP::ApplyOffset(fit.result, offset);
    fit.rmsPixels = Rms(final);
    fit.kept = use.size();
    fit.samples = samples.size();
    const auto& p = fit.result.pose.position;
    if (!std::isfinite(p.x + p.y + p.z)) {
        why = "the fitted pose is not finite";
        return std::nullopt;
    }
    return fit;
}

}  // namespace QRHarbor
