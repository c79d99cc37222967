#pragma once
// Step sequences: C++20 coroutines that wait on engine time, owned by a component.
//
//   eng::Sequence Fade() {
//       co_await eng::Seconds(1);             // scaled time; resumes on a later frame
//       co_await eng::NextFrame();             // the next frame's sequence phase
//       co_await eng::EndOfFrame();            // this frame's end-of-frame phase
//       co_await eng::Until([&] { return ready; });    // tested once a frame; no wait if already true
//       co_await eng::While([&] { return busy; });     // the opposite test
//       co_await Other();                      // another sequence, started at once; resumes when it ends
//   }
//   auto handle = StartSequence(Fade());       // runs to its first wait at once
//
// A sequence is stopped by `StopSequence(handle)`, `StopAllSequences()`, when its owner's object is
// deactivated and when its owner is destroyed; stopping destroys the coroutine frame (with the
// frames of the sequences it awaits), so the code after the wait never runs. Disabling the owner
// (`SetEnabled(false)`) does not stop it. An exception inside a sequence is logged as an error and
// ends that sequence only; a sequence awaiting it goes on.
//
// Sequences run on the main thread in the engine's sequence and end-of-frame phases (Engine.h).

#include <coroutine>
#include <cstdint>
#include <functional>
#include <utility>

namespace eng {

namespace detail {
struct SequenceState;
}

class Sequence {
public:
    struct promise_type {
        detail::SequenceState* state = nullptr;  // shared by a root sequence and all it awaits
        std::coroutine_handle<promise_type> parent;

        Sequence get_return_object() { return Sequence(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> self) noexcept;
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using Handle = std::coroutine_handle<promise_type>;

    Sequence() = default;
    explicit Sequence(Handle h) : handle(h) {}
    Sequence(Sequence&& other) noexcept : handle(std::exchange(other.handle, {})) {}
    Sequence& operator=(Sequence&& other) noexcept;
    Sequence(const Sequence&) = delete;
    Sequence& operator=(const Sequence&) = delete;
    ~Sequence();

    bool Valid() const { return static_cast<bool>(handle); }
    bool Done() const { return !handle || handle.done(); }

    // Awaiting a sequence inside another one starts it at once (it shares the caller's owner).
    bool await_ready() const noexcept { return !handle || handle.done(); }
    std::coroutine_handle<> await_suspend(Handle caller) noexcept;
    void await_resume() const noexcept {}

    Handle Release() { return std::exchange(handle, {}); }

private:
    Handle handle;
};

enum class WaitKind : std::uint8_t { None, Frame, Seconds, SecondsRealtime, Until, While, EndOfFrame };

namespace detail {
// Records a wait on the state of the sequence that `caller` belongs to.
void SetWait(Sequence::Handle caller, WaitKind kind, double seconds, std::function<bool()> predicate);
bool TestPredicate(const std::function<bool()>& predicate, bool wanted);
}  // namespace detail

struct Seconds {
    double seconds;
    explicit Seconds(double s) : seconds(s) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle caller) const { detail::SetWait(caller, WaitKind::Seconds, seconds, {}); }
    void await_resume() const noexcept {}
};

struct SecondsRealtime {
    double seconds;
    explicit SecondsRealtime(double s) : seconds(s) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle caller) const {
        detail::SetWait(caller, WaitKind::SecondsRealtime, seconds, {});
    }
    void await_resume() const noexcept {}
};

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle caller) const { detail::SetWait(caller, WaitKind::Frame, 0, {}); }
    void await_resume() const noexcept {}
};

struct EndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle caller) const { detail::SetWait(caller, WaitKind::EndOfFrame, 0, {}); }
    void await_resume() const noexcept {}
};

// Resumes once `predicate` is true, tested once a frame; does not wait when it already is.
struct Until {
    std::function<bool()> predicate;
    explicit Until(std::function<bool()> p) : predicate(std::move(p)) {}
    bool await_ready() const { return detail::TestPredicate(predicate, true); }
    void await_suspend(Sequence::Handle caller) { detail::SetWait(caller, WaitKind::Until, 0, std::move(predicate)); }
    void await_resume() const noexcept {}
};

// Resumes once `predicate` is false, tested once a frame; does not wait when it already is.
struct While {
    std::function<bool()> predicate;
    explicit While(std::function<bool()> p) : predicate(std::move(p)) {}
    bool await_ready() const { return detail::TestPredicate(predicate, false); }
    void await_suspend(Sequence::Handle caller) { detail::SetWait(caller, WaitKind::While, 0, std::move(predicate)); }
    void await_resume() const noexcept {}
};

// Identifies one started sequence; 0 is "none".
struct SequenceHandle {
    std::uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    bool operator==(const SequenceHandle&) const = default;
};

}  // namespace eng
