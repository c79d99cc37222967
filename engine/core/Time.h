#pragma once
// The app's clock, advanced by the engine once a frame (Engine::Step).

#include <cstdint>

namespace eng {

struct TimeState {
    double time = 0;               // scaled seconds since the first frame
    double deltaTime = 0;          // scaled seconds of this frame
    double unscaledTime = 0;
    double unscaledDeltaTime = 0;
    double timeScale = 1;
    std::uint64_t frameCount = 0;  // 0 before the first frame, then 1, 2, ...
};

// Read access to the current engine's clock.
class Time {
public:
    static double Seconds();
    static double DeltaSeconds();
    static double UnscaledSeconds();
    static double UnscaledDeltaSeconds();
    static std::uint64_t FrameCount();
    static double TimeScale();
    static void SetTimeScale(double scale);
};

}  // namespace eng
