// The pose estimator on one located code's 24 samples (exact projections of a tilted 25-module
// code at 0.5 m), the work of one code in one scan round.

#include <benchmark/benchmark.h>

#include <random>

#include "app/qr/PNP.h"

namespace {

using eng::Quaternion;
using eng::Vector3;

// Builds each pair from one module centre: its screen point through the camera, and its place on
// the code's plane in the unit of width, with the origin at the code's middle.
std::vector<QRHarbor::Sample> Samples(const QRHarbor::PinholeCamera& camera, float width, int d) {
    QRHarbor::Pose code;
    code.position = {0.02f, -0.01f, 0.5f};
    code.rotation = Quaternion::LookRotation(Vector3::Up, Vector3::Back) * Quaternion::AngleAxis(20, Vector3::Up) *
                    Quaternion::AngleAxis(35, Vector3::Right);
    // Six modules by one corner, mirrored below into the other three, give 24 samples; the
    // mirroring follows d.
    const std::pair<int, int> near[6] = {{3, 3}, {0, 5}, {1, 7}, {5, 0}, {6, 2}, {8, 1}};
    std::vector<QRHarbor::Sample> samples;
    for (int corner = 0; corner < 4; ++corner)
        for (const auto& [i, j] : near) {
            // Corner 0 mirrors nothing, 1 the column, 2 both, 3 the row; with d = 25, index 3
            // becomes 21.
            const int mx = corner >= 2 ? d - 1 - i : i;                // first axis: printed row
            const int my = corner == 1 || corner == 2 ? d - 1 - j : j;  // second axis: printed column
            // Rows count downwards, so up has the opposite sign: module (3, 3) of 25 at width 0.15
            // gives right = -0.054 and up = 0.054.
            const float right = ((my + 0.5f) / d - 0.5f) * width, up = (0.5f - (mx + 0.5f) / d) * width;
            const auto screen = camera.WorldToScreenPoint(code.position + code.Right() * right + code.Forward() * up);
            samples.push_back({{screen->x, screen->y}, {(mx + 0.5) * width / d - width / 2.0,
                                                        (my + 0.5) * width / d - width / 2.0}});
        }
    return samples;
}

void BM_PNPoses24(benchmark::State& state) {
    const auto camera = QRHarbor::PinholeCamera::FromVerticalFov(60, 500, 500, QRHarbor::Pose::Identity());
    const auto samples = Samples(camera, 0.15f, 25);
    // Seeded once outside the loop, so iterations draw different picks while the sequence repeats
    // from run to run.
    std::mt19937 picks(1);
    std::size_t candidates = 0;
    for (auto _ : state) {
        // The width must equal the one given to Samples, which scaled the plane coordinates by it.
        const auto poses = QRHarbor::PNP::PNPoses(samples, 0.15f, camera, QRHarbor::Pose::Identity(), [&](int n) {
            return static_cast<int>(picks() % static_cast<unsigned>(n));
        });
        candidates = poses.size();
        benchmark::DoNotOptimize(poses.data());
    }
    state.counters["candidates"] = static_cast<double>(candidates);
}
BENCHMARK(BM_PNPoses24)->Unit(benchmark::kMillisecond);

}  // namespace
