/*
 * Coroutine side of step sequences: it links nested sequences into one chain and records their
 * waits. An awaited sequence takes over its caller's state, so a wait made at any depth reaches
 * the runner through that shared record. When the innermost one ends, control passes straight back
 * to its parent; when the root ends, the state is marked finished.
 */
#include "engine/core/Sequence.h"

#include <exception>
#include <stdexcept>

#include "engine/core/Log.h"
#include "engine/core/SequenceRunner.h"

namespace eng {

Sequence& Sequence::operator=(Sequence&& other) noexcept {
    if (this != &other) {
        if (handle) handle.destroy();
        handle = std::exchange(other.handle, {});
    }
    return *this;
}

Sequence::~Sequence() {
    if (handle) handle.destroy();
}

// The state must be handed down before the child runs, because its first wait looks it up.
// Returning the child's handle starts it at once.
std::coroutine_handle<> Sequence::await_suspend(Handle caller) noexcept {
    auto& promise = handle.promise();
    promise.state = caller.promise().state;
    promise.parent = caller;
    if (promise.state) promise.state->current = handle;
    return handle;
}

std::coroutine_handle<> Sequence::promise_type::FinalAwaiter::await_suspend(
    std::coroutine_handle<promise_type> self) noexcept {
    auto& promise = self.promise();
    if (promise.parent) {
        if (promise.state) promise.state->current = promise.parent;
        return promise.parent;
    }
    if (promise.state) promise.state->finished = true;
    return std::noop_coroutine();
}

// Returning normally lets the coroutine go on to its final suspend, which is what resumes an
// awaiting parent after a failure.
void Sequence::promise_type::unhandled_exception() {
    try {
        throw;
    } catch (const std::exception& e) {
        Log::Error(e.what());
    } catch (...) {
        Log::Error("Unknown error in a step sequence");
    }
}

namespace detail {
void SetWait(Sequence::Handle caller, WaitKind kind, double seconds, std::function<bool()> predicate) {
    auto* state = caller.promise().state;
    if (!state) throw std::logic_error("A step sequence waited without being started by a component");
    state->runner->SetWait(*state, caller, kind, seconds, std::move(predicate));
}

// An empty predicate counts as met for both Until and While.
bool TestPredicate(const std::function<bool()>& predicate, bool wanted) {
    return !predicate || predicate() == wanted;
}
}  // namespace detail

}  // namespace eng
