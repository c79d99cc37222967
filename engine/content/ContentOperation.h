#pragma once
// The progress and outcome of a content-system operation (initialization, a catalog load, and
// later the loads of assets). Copies share one state. Completion handlers run once, on the main
// thread, when the operation finishes (at once when it already has); a handler added with an
// owner is skipped once that owner has been destroyed.
//
//   auto op = eng::ContentSystem::Get().LoadCatalogAsync(url);
//   op.OnCompleted(*this, [this](const auto& done) {
//       eng::Log::Info("status {}", eng::OperationStatusName(done.Status()));
//   });

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Object.h"

namespace eng {

enum class OperationStatus { None, Succeeded, Failed };

inline std::string_view OperationStatusName(OperationStatus status) {
    switch (status) {
        case OperationStatus::None: return "None";
        case OperationStatus::Succeeded: return "Succeeded";
        case OperationStatus::Failed: return "Failed";
    }
    return "None";
}

template <class T>
class ContentOperation {
public:
    using Handler = std::function<void(const ContentOperation&)>;

    explicit ContentOperation(std::string name = {}) : state(std::make_shared<State>()) { state->name = std::move(name); }

    // What the operation is about ("catalog http://..."), for log lines.
    const std::string& Name() const { return state->name; }
    bool IsDone() const { return state->status != OperationStatus::None; }
    OperationStatus Status() const { return state->status; }
    bool Succeeded() const { return state->status == OperationStatus::Succeeded; }
    // Why it failed; empty otherwise.
    const std::string& Error() const { return state->error; }
    // The result after success, else null.
    const T* Result() const { return state->result ? &*state->result : nullptr; }
    // 1 only after success: a failed operation keeps the share it had reached.
    float PercentComplete() const { return Succeeded() ? 1.0f : state->percent; }
    // The share of the bytes to download that have arrived (1 when nothing had to be fetched).
    float DownloadPercent() const { return Succeeded() ? 1.0f : state->downloadPercent; }

    void OnCompleted(Handler handler) { Add(nullptr, std::move(handler)); }
    void OnCompleted(const Object& owner, Handler handler) { Add(owner.LifeToken(), std::move(handler)); }

    // Producer side: the first completion counts.
    void SetPercent(float value) { state->percent = value; }
    void SetDownloadPercent(float value) { state->downloadPercent = value; }
    void Succeed(T value) {
        if (IsDone()) return;
        state->result = std::move(value);
        state->status = OperationStatus::Succeeded;
        RunHandlers();
    }
    void Fail(std::string error) {
        if (IsDone()) return;
        state->error = error.empty() ? std::string("failed") : std::move(error);
        state->status = OperationStatus::Failed;
        RunHandlers();
    }

private:
    struct Entry {
        std::shared_ptr<detail::LifeToken> owner;
        Handler handler;
    };
    struct State {
        std::string name;
        OperationStatus status = OperationStatus::None;
        std::string error;
        std::optional<T> result;
        float percent = 0;
        float downloadPercent = 0;
        std::vector<Entry> handlers;
    };

    void Add(std::shared_ptr<detail::LifeToken> owner, Handler handler) {
        if (!IsDone()) {
            state->handlers.push_back({std::move(owner), std::move(handler)});
            return;
        }
        Run({std::move(owner), std::move(handler)});
    }
    void RunHandlers() {
        auto handlers = std::move(state->handlers);
        state->handlers.clear();
        for (auto& entry : handlers) Run(entry);
    }
    void Run(const Entry& entry) const {
        if (entry.owner && !entry.owner->alive) return;
        if (!entry.handler) return;
        try {
            entry.handler(*this);
        } catch (const std::exception& e) {
            // One failing handler must not keep the others from hearing about the result.
            Log::Error(e.what());
        }
    }

    std::shared_ptr<State> state;
};

}  // namespace eng
