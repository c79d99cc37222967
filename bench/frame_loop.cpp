// Cost of one frame with a typical load: 1,000 components with a per-frame call, 100 running step
// sequences and 100 running tweens.

#include <benchmark/benchmark.h>

#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Engine.h"
#include "engine/core/LogCapture.h"
#include "engine/tween/Tweens.h"

namespace {

// The body is a single addition, so the time measured is mostly the cost of reaching the call.
class Ticker : public eng::Behaviour {
public:
    float value = 0;

protected:
    void Update() override { value += 1.0f; }
};

class Stepper : public eng::Behaviour {
public:
    int steps = 0;

protected:
    void Start() override { StartSequence(Run()); }

private:
    eng::Sequence Run() {
        // Never finishes, so the sequence stays among the running ones for the whole benchmark and
        // is resumed again and again.
        while (true) {
            co_await eng::NextFrame();
            ++steps;
        }
    }
};

class Fader : public eng::Behaviour {
public:
    float alpha = 0;
    void Restart() {
        // Heads for the far end: from 0 towards 1, from above 0.5 back to 0. The huge duration
        // keeps the tween from finishing while frames are timed. Both lambdas hold a bare this, so
        // they must not run once the component is gone.
        eng::Tweens::To(
            *this, [this] { return alpha; }, [this](float a) { alpha = a; }, alpha > 0.5f ? 0.0f : 1.0f, 1e9)
            .SetEase(eng::Ease::InOutQuad);
    }

protected:
    void Start() override { Restart(); }
};

void BM_Frame(benchmark::State& state) {
    eng::Engine engine;
    engine.Scenes().Define("Bench", [](eng::SceneBuilder& s) {
        auto& root = s.Object("root");
        for (int i = 0; i < 1000; ++i) root.CreateChild("ticker").Add<Ticker>();
        for (int i = 0; i < 100; ++i) root.CreateChild("stepper").Add<Stepper>();
        for (int i = 0; i < 100; ++i) root.CreateChild("fader").Add<Fader>();
    });
    engine.Scenes().LoadScene("Bench");
    // Left outside the timing: Start launches the sequences and tweens here, so the loop sees only
    // steady frames.
    engine.Step(1.0 / 60);  // starts
    for (auto _ : state) engine.Step(1.0 / 60);
    // Read after the loop, these two counters show whether the 100 sequences and 100 tweens were
    // still running at the end.
    state.counters["sequences"] = static_cast<double>(engine.Sequences().RunningCount());
    state.counters["tweens"] = eng::Tweens::System().ActiveCount();
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMicrosecond);

}  // namespace
