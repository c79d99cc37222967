#pragma once
// A fresh engine and a log capture per test. Step() runs frames of a fixed 1/60 s by default;
// RunFor(seconds) runs as many frames as fit.

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/Engine.h"
#include "engine/core/LogCapture.h"

namespace test {

class EngineFixture : public ::testing::Test {
protected:
    static constexpr double kStep = 1.0 / 60.0;

    void Step(int frames = 1, double dt = kStep) {
        for (int i = 0; i < frames; ++i) engine->Step(dt);
    }
    void RunFor(double seconds, double dt = kStep) {
        int frames = static_cast<int>(seconds / dt + 0.5);
        Step(frames, dt);
    }

    std::shared_ptr<eng::LogCapture> log = eng::LogCapture::Install();
    std::unique_ptr<eng::Engine> engine = std::make_unique<eng::Engine>();
};

}  // namespace test
