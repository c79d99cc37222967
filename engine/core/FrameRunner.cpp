/*
 * Steps the engine, then lets waiters with pending work use a bounded slice of wall time. That
 * slice is one full step, or in real time what is left before the next frame is due. Run tests its
 * limits before each frame, so a limit of zero runs none.
 */
#include "engine/core/FrameRunner.h"

#include <chrono>
#include <thread>

#include "engine/core/Engine.h"

namespace eng {

namespace {
using Clock = std::chrono::steady_clock;
double SecondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }
}  // namespace

FrameRunner::FrameRunner(Engine& engineIn, FrameRunnerOptions optionsIn) : engine(engineIn), options(optionsIn) {}

void FrameRunner::WaitForPendingWork(double budgetSeconds) {
    auto start = Clock::now();
    for (FrameWaiter* waiter : engine.FrameWaiters()) {
        // Waiters share one budget: of 16 ms, a first wait of 10 leaves 6.
        double left = budgetSeconds - SecondsSince(start);
        if (left <= 0) break;
        if (waiter->HasPendingWork()) waiter->WaitForWork(left);
    }
}

void FrameRunner::RunFrame() {
    auto frameStart = Clock::now();
    engine.Step(options.stepSeconds);
    if (!options.realTime) {
        WaitForPendingWork(options.stepSeconds);
        return;
    }
    const auto step = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.stepSeconds));
    // A frame 300 ms late restarts the schedule; one 100 ms late keeps it, and later frames skip
    // the sleep until caught up.
    if (nextFrameAt == Clock::time_point{} || frameStart - nextFrameAt > std::chrono::milliseconds(250))
        nextFrameAt = frameStart;
    nextFrameAt += step;
    double left = std::chrono::duration<double>(nextFrameAt - Clock::now()).count();
    if (left <= 0) return;
    WaitForPendingWork(left);
    std::this_thread::sleep_until(nextFrameAt);
}

FrameRunnerStop FrameRunner::Run(const std::function<bool()>& stop) {
    std::uint64_t frames = 0;
    while (true) {
        if (engine.GetPlatform().quitRequested) return FrameRunnerStop::Quit;
        // Absorbs rounding, so a time just under the limit does not cost another frame.
        if (engine.GetTime().unscaledTime >= options.maxSeconds - 1e-9) return FrameRunnerStop::TimeLimit;
        if (frames >= options.maxFrames) return FrameRunnerStop::FrameLimit;
        RunFrame();
        ++frames;
        if (stop && stop()) return FrameRunnerStop::Condition;
    }
}

}  // namespace eng
