#pragma once
// The progress of an operation that completes on a later frame (scene loads and unloads).

#include <memory>

#include "engine/core/Event.h"

namespace eng {

class AsyncOperation {
public:
    struct State {
        bool isDone = false;
        float progress = 0;
        Event<> completed;
    };

    AsyncOperation() : state(std::make_shared<State>()) {}
    bool IsDone() const { return state->isDone; }
    float Progress() const { return state->progress; }
    Event<>& Completed() { return state->completed; }

    void Finish() {
        state->isDone = true;
        state->progress = 1;
        state->completed.Invoke();
    }

private:
    std::shared_ptr<State> state;
};

}  // namespace eng
