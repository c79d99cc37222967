#pragma once
// The callback of a stage: takes one argument (`args`, any value, empty for none) and returns
// nothing. It is multicast: one value may hold several targets, which run in the order they were
// combined. A target bound to an owner is skipped, and not counted, once the owner is destroyed.
//
//   InitializationStageCallback both = first;
//   both += second;                              // runs first, then second
//   InitializationStageCallback bound(*this, [this](const std::any&) { OnStage(); });

#include <any>
#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/Object.h"

namespace Kit::InitializationManagement {

class InitializationStageCallback {
public:
    using Target = std::function<void(const std::any&)>;

    // A null callback: no targets.
    InitializationStageCallback() = default;
    InitializationStageCallback(std::nullptr_t) {}

    template <class F>
        requires(!std::same_as<std::decay_t<F>, InitializationStageCallback> && std::invocable<F&, const std::any&>)
    InitializationStageCallback(F target) {
        Append(Target(std::move(target)), nullptr);
    }
    template <class F>
        requires std::invocable<F&, const std::any&>
    InitializationStageCallback(const eng::Object& owner, F target) {
        Append(Target(std::move(target)), owner.LifeToken());
    }

    InitializationStageCallback& operator+=(const InitializationStageCallback& other) {
        targets.insert(targets.end(), other.targets.begin(), other.targets.end());
        return *this;
    }
    friend InitializationStageCallback operator+(InitializationStageCallback a, const InitializationStageCallback& b) {
        a += b;
        return a;
    }

    // Targets that would run now.
    std::size_t TargetCount() const {
        std::size_t count = 0;
        for (auto& t : targets)
            if (Live(t)) ++count;
        return count;
    }
    bool IsNull() const { return targets.empty(); }
    explicit operator bool() const { return !IsNull(); }

    // Runs every live target in order. A copy of the targets is run, so a target may change the
    // callback it belongs to.
    void operator()(const std::any& args) const {
        auto snapshot = targets;
        for (auto& t : snapshot)
            if (Live(t)) t.fn(args);
    }

private:
    struct Entry {
        Target fn;
        std::shared_ptr<eng::detail::LifeToken> owner;  // null: not bound to an object
    };
    static bool Live(const Entry& e) { return !e.owner || e.owner->alive; }
    void Append(Target fn, std::shared_ptr<eng::detail::LifeToken> owner) {
        if (fn) targets.push_back({std::move(fn), std::move(owner)});
    }

    std::vector<Entry> targets;
};

}  // namespace Kit::InitializationManagement
