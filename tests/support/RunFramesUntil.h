#pragma once
// Runs an engine's frames as the host does (waiting on pending transfers and worker tasks up to a
// step) until `done` holds or `limit` of wall time has passed; false when it timed out.

#include <chrono>

#include "engine/core/Engine.h"
#include "engine/core/FrameRunner.h"

namespace test {

template <class F>
bool RunFramesUntil(eng::Engine& engine, F done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    eng::FrameRunner runner(engine, eng::FrameRunnerOptions{});
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        runner.RunFrame();
    }
    return true;
}

}  // namespace test
