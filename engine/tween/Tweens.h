#pragma once
// The tween engine: values animated over engine time, advanced once a frame in the tween phase.
//
//   eng::Tweens::To(group, [&] { return group.alpha; }, [&](float a) { group.alpha = a; }, 1.0f, 0.2)
//       .SetDelay(0.1).SetEase(eng::Ease::InOutQuad).OnComplete([] { ... });
//   eng::Tweens::Kill(group);   // every tween on that target, without completing: callbacks never run
//
// Rules:
// - A tween made during a frame starts counting in the next frame's tween phase.
// - The start value is read when the tween starts moving (after its delay), not when it is made.
// - The last step writes the exact end value, then the completion callback runs.
// - A tween whose target object was destroyed is dropped without a callback.
// - Kill(target, /*complete=*/true) jumps to the end value and runs the callbacks.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/tween/Ease.h"

namespace eng {

namespace detail {
struct TweenState;
}

// A handle to a running tween; stays valid (and inert) after the tween ends.
class Tween {
public:
    Tween() = default;
    explicit Tween(std::weak_ptr<detail::TweenState> stateIn) : state(std::move(stateIn)) {}

    Tween& SetDelay(double seconds);
    Tween& SetEase(Ease ease);
    Tween& SetEase(EaseCurve curve);
    // Tween on unscaled time.
    Tween& SetUnscaled(bool unscaled = true);
    Tween& OnComplete(std::function<void()> callback);

    bool IsActive() const;
    void Kill(bool complete = false);

private:
    std::weak_ptr<detail::TweenState> state;
};

namespace detail {
struct TweenState {
    const void* target = nullptr;
    std::shared_ptr<LifeToken> targetToken;  // null: target is not an engine object
    double duration = 0;
    double delay = 0;
    double elapsed = 0;
    std::uint64_t createdFrame = 0;
    bool started = false;
    bool unscaled = false;
    bool killed = false;
    Ease ease = Ease::OutQuad;
    EaseCurve curve;
    std::function<void()> capture;    // reads the start value
    std::function<void(float, bool)> apply;  // writes the value at eased progress; exact end when done
    std::function<void()> complete;
};
}  // namespace detail

// Linear interpolation without clamping, for tween values; overloads for other types are found by
// argument-dependent lookup.
template <class T>
T TweenLerp(const T& a, const T& b, float t) {
    return a + (b - a) * t;
}

class TweenSystem final : public EngineSystem {
public:
    explicit TweenSystem(Engine& engine);
    ~TweenSystem() override;

    Tween Add(std::shared_ptr<detail::TweenState> state);
    // Kills every tween on `target`; returns how many.
    int Kill(const void* target, bool complete);
    int ActiveCount() const;
    int ActiveCount(const void* target) const;

private:
    void Tick();
    void Finish(detail::TweenState& state, bool runCallback);

    Engine& engine;
    FrameHookId hook;
    std::vector<std::shared_ptr<detail::TweenState>> tweens;
};

class Tweens {
public:
    // Animates a value from its current value (read at the start) to `end` over `seconds`.
    template <class T, class Get, class Set>
    static Tween To(const Object& target, Get get, Set set, T end, double seconds) {
        return Make(&target, target.LifeToken(), std::move(get), std::move(set), std::move(end), seconds);
    }
    // For targets that are not engine objects (their owner must kill the tweens before it goes).
    template <class T, class Get, class Set>
    static Tween ToUnowned(const void* target, Get get, Set set, T end, double seconds) {
        return Make(target, nullptr, std::move(get), std::move(set), std::move(end), seconds);
    }

    // Runs `callback` after `seconds` (a tween of nothing), keyed by `target` for Kill.
    static Tween DelayedCall(const Object& target, double seconds, std::function<void()> callback);

    static int Kill(const Object& target, bool complete = false) { return System().Kill(&target, complete); }
    static int Kill(const void* target, bool complete = false) { return System().Kill(target, complete); }
    static int ActiveCount(const Object& target) { return System().ActiveCount(&target); }
    static TweenSystem& System() { return Engine::Current().System<TweenSystem>(); }

private:
    template <class T, class Get, class Set>
    static Tween Make(const void* target, std::shared_ptr<detail::LifeToken> token, Get get, Set set, T end, double seconds) {
        auto state = std::make_shared<detail::TweenState>();
        state->target = target;
        state->targetToken = std::move(token);
        state->duration = seconds;
        auto start = std::make_shared<T>(end);
        state->capture = [start, get] { *start = get(); };
        state->apply = [start, end, set](float eased, bool done) {
            if (done) set(end);
            else set(TweenLerp(*start, end, eased));
        };
        return System().Add(std::move(state));
    }
};

}  // namespace eng
