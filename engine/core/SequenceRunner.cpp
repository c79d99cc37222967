/*
 * Keeps one state record per started sequence and resumes its innermost frame when its wait is
 * over. Start runs a sequence to its first wait; the awaitables then call SetWait, and RunPhase
 * later tests the wait through IsReady and calls Resume. Stopping and finishing only mark a record
 * and destroy its frames; Compact removes the record at the end of a phase, so records keep their
 * index while a phase is looping.
 */
#include "engine/core/SequenceRunner.h"

#include <algorithm>
#include <exception>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace eng {

namespace {
constexpr double kTimeSlack = 1e-9;
}

SequenceRunner::SequenceRunner(Engine& engineIn) : engine(engineIn) {}

SequenceRunner::~SequenceRunner() {
    for (auto& s : states)
        if (s->root) s->root.destroy();
}

// Takes over the coroutine frame. An empty or already completed sequence gives the "none" handle,
// while one that ends during its first run still gets a nonzero id.
SequenceHandle SequenceRunner::Start(Sequence sequence, const Object* owner) {
    auto handle = sequence.Release();
    if (!handle || handle.done()) {
        if (handle) handle.destroy();
        return {};
    }
    auto state = std::make_unique<detail::SequenceState>();
    state->id = ++lastId;
    state->runner = this;
    state->owner = owner;
    if (owner) state->ownerToken = owner->LifeToken();
    state->root = handle;
    state->current = handle;
    handle.promise().state = state.get();
    // The record lives on the heap, so this reference survives the vector growing when the resumed
    // code starts further sequences.
    auto& ref = *state;
    if (owner) ++ownedCounts[owner];
    states.push_back(std::move(state));
    Resume(ref);
    return {ref.id};
}

void SequenceRunner::Cancel(detail::SequenceState& state) {
    if (state.finished || state.cancelled) return;
    // Set before the frame is destroyed, so a destructor in it that stops the same sequence
    // returns early above.
    state.cancelled = true;
    // A sequence that stops itself is destroyed once it has suspended again (see Resume).
    if (!state.running && state.root) {
        auto root = std::exchange(state.root, {});
        root.destroy();
    }
}

void SequenceRunner::Stop(SequenceHandle handle) {
    if (!handle) return;
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i]->id == handle.id) Cancel(*states[i]);
}

void SequenceRunner::StopAll(const Object* owner) {
    // The count covers records not yet compacted, so it can be above zero with nothing left to
    // stop, but a missing entry proves there is nothing to scan.
    if (auto it = ownedCounts.find(owner); it == ownedCounts.end() || it->second == 0) return;
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i]->owner == owner) Cancel(*states[i]);
}

bool SequenceRunner::IsRunning(SequenceHandle handle) const {
    return std::any_of(states.begin(), states.end(),
                       [&](auto& s) { return s->id == handle.id && !s->finished && !s->cancelled; });
}

size_t SequenceRunner::RunningCount() const {
    return static_cast<size_t>(
        std::count_if(states.begin(), states.end(), [](auto& s) { return !s->finished && !s->cancelled; }));
}

size_t SequenceRunner::RunningCount(const Object* owner) const {
    return static_cast<size_t>(std::count_if(states.begin(), states.end(), [&](auto& s) {
        return s->owner == owner && !s->finished && !s->cancelled;
    }));
}

void SequenceRunner::SetWait(detail::SequenceState& state, std::coroutine_handle<> caller, WaitKind kind,
                             double seconds, std::function<bool()> predicate) {
    const auto& time = engine.GetTime();
    state.current = caller;
    state.wait = kind;
    state.predicate = std::move(predicate);
    // Even a wait of zero seconds skips the current frame: made in frame 10, it is first tested in
    // frame 11.
    state.notBeforeFrame = time.frameCount + 1;
    switch (kind) {
        case WaitKind::Seconds: state.until = time.time + seconds; break;
        case WaitKind::SecondsRealtime: state.until = time.unscaledTime + seconds; break;
        case WaitKind::EndOfFrame:
            // This frame's end, unless the wait is made during the end-of-frame phase itself.
            state.notBeforeFrame = inEndOfFrame ? time.frameCount + 1 : time.frameCount;
            break;
        default: break;
    }
}

bool SequenceRunner::IsReady(detail::SequenceState& state, Phase phase) {
    const auto& time = engine.GetTime();
    if (time.frameCount < state.notBeforeFrame) return false;
    // End-of-frame waits are ready only in the end-of-frame phase, and all other waits only in the
    // sequence phase.
    if ((state.wait == WaitKind::EndOfFrame) != (phase == Phase::EndOfFrame)) return false;
    switch (state.wait) {
        // The slack absorbs the rounding of summed frame steps (30 x 1/60 s is a hair under 0.5 s).
        case WaitKind::Seconds: return time.time >= state.until - kTimeSlack;
        case WaitKind::SecondsRealtime: return time.unscaledTime >= state.until - kTimeSlack;
        case WaitKind::Until:
        case WaitKind::While: {
            bool wanted = state.wait == WaitKind::Until;
            try {
                return detail::TestPredicate(state.predicate, wanted);
            } catch (const std::exception& e) {
                Log::Error(e.what());
            } catch (...) {
                Log::Error("Unknown error in the condition of a step sequence");
            }
            // A condition that throws ends the whole sequence, including the sequences awaiting
            // it, since the error arises here and not inside a coroutine.
            Cancel(state);
            return false;
        }
        default: return true;
    }
}

void SequenceRunner::Resume(detail::SequenceState& state) {
    // The old wait is cleared before resuming, because the resumed code records its next wait in
    // the same fields.
    state.wait = WaitKind::None;
    state.predicate = nullptr;
    state.running = true;
    state.current.resume();
    state.running = false;
    // The coroutine is suspended again here, so its frame can be destroyed even if it stopped
    // itself while running.
    if ((state.finished || state.cancelled) && state.root) {
        auto root = std::exchange(state.root, {});
        root.destroy();
    }
}

void SequenceRunner::RunPhase(Phase phase) {
    inEndOfFrame = phase == Phase::EndOfFrame;
    // Sequences started while this runs are appended and wait for a later frame.
    const size_t count = states.size();
    for (size_t i = 0; i < count; ++i) {
        auto& state = *states[i];
        // A running record has its frame on the call stack, and resuming it again would be
        // undefined behaviour.
        if (state.finished || state.cancelled || state.running) continue;
        // The token is checked because the owner pointer may already dangle; a null token means
        // there is no owner to outlive.
        if (state.ownerToken && !state.ownerToken->alive) {
            Cancel(state);
            continue;
        }
        if (IsReady(state, phase)) Resume(state);
    }
    inEndOfFrame = false;
    Compact();
}

void SequenceRunner::Compact() {
    auto gone = [](auto& s) { return (s->finished || s->cancelled) && !s->running && !s->root; };
    // Counts are lowered before the records are erased, since the owner is read from them. With
    // three records and two gone, the count drops to 1; at 0 the entry is removed.
    for (auto& s : states) {
        if (!gone(s) || !s->owner) continue;
        if (auto it = ownedCounts.find(s->owner); it != ownedCounts.end() && --it->second <= 0) ownedCounts.erase(it);
    }
    states.erase(std::remove_if(states.begin(), states.end(), gone), states.end());
}

}  // namespace eng
