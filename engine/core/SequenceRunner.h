#pragma once
// Runs the step sequences of one engine (Sequence.h). Each started sequence has one state record;
// the engine calls RunPhase once in the sequence phase and once in the end-of-frame phase.

#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Sequence.h"

namespace eng {

class Engine;
class SequenceRunner;

namespace detail {
struct SequenceState {
    std::uint64_t id = 0;
    SequenceRunner* runner = nullptr;
    const Object* owner = nullptr;  // identity only; liveness comes from the token
    std::shared_ptr<LifeToken> ownerToken;
    Sequence::Handle root;
    std::coroutine_handle<> current;  // the innermost suspended frame
    WaitKind wait = WaitKind::None;
    double until = 0;
    std::uint64_t notBeforeFrame = 0;
    std::function<bool()> predicate;
    bool finished = false;
    bool cancelled = false;
    bool running = false;
};
}  // namespace detail

class SequenceRunner {
public:
    explicit SequenceRunner(Engine& engine);
    ~SequenceRunner();
    SequenceRunner(const SequenceRunner&) = delete;
    SequenceRunner& operator=(const SequenceRunner&) = delete;

    // Starts `sequence` and runs it to its first wait. `owner` may be null for engine-owned ones.
    SequenceHandle Start(Sequence sequence, const Object* owner);
    void Stop(SequenceHandle handle);
    void StopAll(const Object* owner);
    bool IsRunning(SequenceHandle handle) const;
    size_t RunningCount() const;
    size_t RunningCount(const Object* owner) const;

    enum class Phase { Sequences, EndOfFrame };
    void RunPhase(Phase phase);

    // Used by the awaitables.
    void SetWait(detail::SequenceState& state, std::coroutine_handle<> caller, WaitKind kind, double seconds,
                 std::function<bool()> predicate);

private:
    bool IsReady(detail::SequenceState& state, Phase phase);
    void Resume(detail::SequenceState& state);
    void Cancel(detail::SequenceState& state);
    void Compact();

    Engine& engine;
    std::vector<std::unique_ptr<detail::SequenceState>> states;
    std::unordered_map<const Object*, int> ownedCounts;  // states per owner, so StopAll is cheap
    std::uint64_t lastId = 0;
    bool inEndOfFrame = false;
};

}  // namespace eng
