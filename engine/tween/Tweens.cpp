/*
 * Advances value animations whose state is shared between the system's list, which owns it, and
 * Tween handles, which only hold weak references. Add stamps the state with the current frame, and
 * Tick then moves it through delay, capture of the start value, eased steps and completion. Ending
 * a tween only sets its `killed` flag; the entry leaves the list at the end of a Tick, so indices
 * stay valid while callbacks run.
 */
#include "engine/tween/Tweens.h"

#include <algorithm>
#include <exception>

#include "engine/core/Log.h"

namespace eng {

// Like the other setters, this does nothing once the state is gone, so chaining on an ended tween
// is harmless.
Tween& Tween::SetDelay(double seconds) {
    if (auto s = state.lock()) s->delay = seconds;
    return *this;
}

Tween& Tween::SetEase(Ease ease) {
    if (auto s = state.lock()) {
        s->ease = ease;
        // Tick prefers a curve over the named ease, so a leftover curve would hide the new choice.
        s->curve = nullptr;
    }
    return *this;
}

Tween& Tween::SetEase(EaseCurve curve) {
    if (auto s = state.lock()) s->curve = std::move(curve);
    return *this;
}

Tween& Tween::SetUnscaled(bool unscaled) {
    if (auto s = state.lock()) s->unscaled = unscaled;
    return *this;
}

Tween& Tween::OnComplete(std::function<void()> callback) {
    if (auto s = state.lock()) s->complete = std::move(callback);
    return *this;
}

bool Tween::IsActive() const {
    auto s = state.lock();
    return s && !s->killed;
}

void Tween::Kill(bool complete) {
    auto s = state.lock();
    if (!s || s->killed) return;
    if (complete) {
        if (!s->started && s->capture) s->capture();
        // Set before the callbacks run, so a Kill made from inside them returns at once instead of
        // completing twice.
        s->killed = true;
        if (s->apply) s->apply(1, true);
        if (s->complete) s->complete();
    } else {
        s->killed = true;
    }
}

TweenSystem::TweenSystem(Engine& engineIn) : engine(engineIn) {
    hook = engine.AddFrameHook(FramePhase::Tweens, [this] { Tick(); });
}

TweenSystem::~TweenSystem() { engine.RemoveFrameHook(hook); }

Tween TweenSystem::Add(std::shared_ptr<detail::TweenState> state) {
    state->createdFrame = engine.GetTime().frameCount;
    tweens.push_back(state);
    return Tween(state);
}

void TweenSystem::Finish(detail::TweenState& s, bool runCallback) {
    s.killed = true;
    if (!runCallback || !s.complete) return;
    // Moved to a local so that the function being run does not depend on the state's own member.
    auto callback = std::move(s.complete);  // may kill or make tweens, or destroy its owner
    try {
        callback();
    } catch (const std::exception& e) {
        Log::Error(e.what());
    }
}

int TweenSystem::Kill(const void* target, bool complete) {
    int killed = 0;
    // Goes by index and holds a copy of the pointer, since a completion callback may add tweens
    // and make the vector reallocate.
    for (size_t i = 0; i < tweens.size(); ++i) {
        auto s = tweens[i];
        if (s->killed || s->target != target) continue;
        ++killed;
        if (complete) {
            Tween(s).Kill(true);
        } else {
            s->killed = true;
        }
    }
    return killed;
}

int TweenSystem::ActiveCount() const {
    return static_cast<int>(std::count_if(tweens.begin(), tweens.end(), [](auto& s) { return !s->killed; }));
}

int TweenSystem::ActiveCount(const void* target) const {
    return static_cast<int>(
        std::count_if(tweens.begin(), tweens.end(), [&](auto& s) { return !s->killed && s->target == target; }));
}

void TweenSystem::Tick() {
    const auto& time = engine.GetTime();
    // Tweens added by callbacks during this pass lie beyond `count` and wait for a later frame.
    const size_t count = tweens.size();
    for (size_t i = 0; i < count; ++i) {
        auto s = tweens[i];  // a copy: callbacks may add tweens
        if (s->killed) continue;
        // Checked before capture and apply, which may refer to the destroyed target.
        if (s->targetToken && !s->targetToken->alive) {
            s->killed = true;
            continue;
        }
        if (time.frameCount <= s->createdFrame) continue;
        s->elapsed += s->unscaled ? time.unscaledDeltaTime : time.deltaTime;
        // The small tolerance absorbs rounding in the summed frame times: ten steps of 0.1 add up
        // to slightly less than 1.0 and would otherwise cost an extra frame.
        if (s->elapsed + 1e-9 < s->delay) continue;
        try {
            if (!s->started) {
                s->started = true;
                if (s->capture) s->capture();
            }
            // Time past the delay counts towards the movement: with delay 0.1, duration 0.2 and
            // elapsed 0.2, `active` is 0.1 and t is about 0.5.
            double active = s->elapsed - s->delay;
            float t = s->duration <= 0 ? 1.0f : static_cast<float>(std::min(1.0, active / s->duration + 1e-9));
            bool done = t >= 1.0f;
            float eased = done ? 1.0f : (s->curve ? s->curve(t) : EaseValue(s->ease, t));
            if (s->apply) s->apply(eased, done);
            if (done) Finish(*s, true);
        } catch (const std::exception& e) {
            Log::Error(e.what());
            s->killed = true;
        }
    }
    tweens.erase(std::remove_if(tweens.begin(), tweens.end(), [](auto& s) { return s->killed; }), tweens.end());
}

// With no capture or apply and a duration of 0, the first tick past the delay gives t = 1 and goes
// straight to the callback.
Tween Tweens::DelayedCall(const Object& target, double seconds, std::function<void()> callback) {
    auto state = std::make_shared<detail::TweenState>();
    state->target = &target;
    state->targetToken = target.LifeToken();
    state->duration = 0;
    state->delay = seconds;
    state->complete = std::move(callback);
    return System().Add(std::move(state));
}

}  // namespace eng
