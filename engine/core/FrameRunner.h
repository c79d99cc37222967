#pragma once
// Drives an engine's frames for a host: either as fast as they go with a fixed step (tests, the
// demo: an 11-second splash costs milliseconds), or paced to real time: frames due one step apart
// on the steady clock, the time between them slept (a run that falls behind catches up at most a
// quarter of a second, then starts counting again from now).
//
// In fixed-step mode a frame that has pending work (a transfer, a worker task; see FrameWaiter in
// Engine.h) waits for it up to one step of wall time, so frame counts and time-outs keep their real
// relation: a 4-second time-out spans about 240 frames of 1/60 s whether the peer is fast or not.

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>

namespace eng {

class Engine;

struct FrameRunnerOptions {
    double stepSeconds = 1.0 / 60.0;
    bool realTime = false;
    // Stop once this much engine (unscaled) time has passed; infinity for no limit.
    double maxSeconds = std::numeric_limits<double>::infinity();
    std::uint64_t maxFrames = std::numeric_limits<std::uint64_t>::max();
};

enum class FrameRunnerStop { Quit, TimeLimit, FrameLimit, Condition };

class FrameRunner {
public:
    FrameRunner(Engine& engine, FrameRunnerOptions options);

    // Runs frames until the app asks to quit, a limit is reached or `stop` returns true (tested
    // after every frame).
    FrameRunnerStop Run(const std::function<bool()>& stop = {});
    // One frame, with the wait for pending work (fixed step) or the pacing (real time).
    void RunFrame();

private:
    void WaitForPendingWork(double budgetSeconds);

    Engine& engine;
    FrameRunnerOptions options;
    // Real time: when the next frame is due on the steady clock; unset before the first frame.
    std::chrono::steady_clock::time_point nextFrameAt{};
};

}  // namespace eng
