#pragma once
// The outcome of a platform-service call (cloud start-up, sign-in, connectivity test) that may
// complete on a later frame. The caller polls it, typically from a step sequence:
//
//   auto signIn = service.SignInAnonymously();
//   co_await eng::Until([&signIn] { return signIn.IsDone(); });   // by reference: GCC 12 destroys
//                                                                   // a co_await temporary twice
//   if (!signIn.Succeeded()) eng::Log::Error("Sign-in failed: {}", signIn.Error());
//
// Copies share one state; the service completes it once, on the main thread.

#include <memory>
#include <string>

namespace eng {

class ServiceOperation {
public:
    ServiceOperation() : state(std::make_shared<State>()) {}

    static ServiceOperation Done() {
        ServiceOperation op;
        op.Succeed();
        return op;
    }
    static ServiceOperation Failed(std::string error) {
        ServiceOperation op;
        op.Fail(std::move(error));
        return op;
    }

    bool IsDone() const { return state->done; }
    bool Succeeded() const { return state->done && state->error.empty(); }
    // Why it failed; empty while pending or after success.
    const std::string& Error() const { return state->error; }

    // Producer side: the first completion counts, later ones are ignored.
    void Succeed() {
        if (!state->done) state->done = true;
    }
    void Fail(std::string error) {
        if (state->done) return;
        state->done = true;
        state->error = error.empty() ? std::string("failed") : std::move(error);
    }

private:
    struct State {
        bool done = false;
        std::string error;
    };
    std::shared_ptr<State> state;
};

}  // namespace eng
