#pragma once
// Staged initialization: code registers callbacks against the stages of an enumeration `S`, and
// each stage is later fired once, running its callbacks in ascending order (equal orders in
// registration order). One registry per enumeration type, process-wide (static state).
//
//   using Boot = StagedInitializationRegistry<BootStage>;     // BootStage needs StageTraits
//   Boot::Initialize(Boot::GenerateStages());                 // once; later tables are ignored
//   Boot::AddFunction([] { LoadConfig(); }, BootStage::Config, 10);
//   Boot::InitializeStage(BootStage::Config, {});             // runs the callbacks, marks fired
//
// A stage that is not Reoccurring fires once: later firings are refused, and later registrations
// run at once with empty args. A Reoccurring stage fires any number of times, re-running its
// whole list; registrations are always queued for its next firing. A callback that throws ends the
// firing: the error goes to the caller and the stage stays unfired.
//
// The table outlives components: a component registers its callbacks bound to itself
// (InitializationStageCallback(*this, ...)), so they are skipped once it is destroyed.
//
// Main thread only.

#include <algorithm>
#include <any>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/foundation/InitializationStageCallback.h"
#include "app/foundation/StageTraits.h"
#include "engine/core/Log.h"

namespace Kit::InitializationManagement {

template <class S>
class StagedInitializationRegistry {
public:
    struct InitExecution {
        S Stage{};
        bool HasFired = false;
        bool Reoccurring = false;
        std::vector<std::pair<int, InitializationStageCallback>> RunList;
    };
    using StageTable = std::map<S, InitExecution>;

    // One fresh entry per declared value of S, in ascending numeric order.
    static StageTable GenerateStages() {
        auto values = StageTraits<S>::kStages;
        std::stable_sort(values.begin(), values.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        StageTable table;
        for (auto& [value, name] : values) {
            InitExecution execution;
            execution.Stage = value;
            table.emplace(value, std::move(execution));
        }
        return table;
    }

    // Installs the stage table; only the first call has an effect.
    static void Initialize(StageTable stages) {
        if (hasInitialized) return;
        std::string names;
        for (auto& [value, execution] : stages) {
            if (!names.empty()) names += ", ";
            names += StageName(value);
        }
        eng::Log::Info("[EXE] Initialize {}", names);
        executionStages = std::move(stages);
        hasInitialized = true;
    }

    static void AddFunction(InitializationStageCallback callback, S stage, int order) {
        auto it = executionStages.find(stage);
        if (it == executionStages.end()) return;  // no table yet, or not a stage of it: dropped
        InitExecution& execution = it->second;
        eng::Log::Info("[EXE] <b>REGISTER</b> {}", StageName(stage));
        if (!execution.HasFired || execution.Reoccurring) {
            // Also while the stage fires: the firing runs what was added during it.
            execution.RunList.emplace_back(order, std::move(callback));
            return;
        }
        if (callback) callback(std::any{});
    }

    // A callback without an argument; a null action does nothing when the stage runs.
    static void AddFunction(std::function<void()> callback, S stage, int order) {
        AddFunction(InitializationStageCallback([action = std::move(callback)](const std::any&) {
                        if (action) action();
                    }),
                    stage, order);
    }

    static void InitializeStage(S stage, const std::any& args = {}) {
        auto it = executionStages.find(stage);
        if (it == executionStages.end()) {
            eng::Log::Warning("[EXE] <b>{}<b/> isn't registered. Stage won't be executed!", StageName(stage));
            return;
        }
        InitExecution& execution = it->second;
        if (execution.HasFired && !execution.Reoccurring) {
            eng::Log::Warning("[EXE] <b>INVALID</b> {} was already fired", StageName(stage));
            return;
        }
        std::size_t listeners = 0;
        for (auto& entry : execution.RunList) listeners += entry.second.TargetCount();
        eng::Log::Info("[EXE] <b>Run</b> {} with {} listeners", StageName(stage), listeners);

        std::size_t ran = 0;
        do {
            // A sorted copy of what is not run yet: callbacks may register more.
            std::vector<std::pair<int, InitializationStageCallback>> batch(
                execution.RunList.begin() + static_cast<std::ptrdiff_t>(ran), execution.RunList.end());
            ran = execution.RunList.size();
            std::stable_sort(batch.begin(), batch.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
            for (auto& [order, callback] : batch)
                if (callback) callback(args);
            // A one-time stage would never run what was registered during its firing; a
            // reoccurring one keeps it for the next firing.
        } while (!execution.Reoccurring && ran < execution.RunList.size());
        execution.HasFired = true;
    }

    // The entry of a stage in the installed table, or null.
    static const InitExecution* FindStage(S stage) {
        auto it = executionStages.find(stage);
        return it == executionStages.end() ? nullptr : &it->second;
    }
    static bool HasInitialized() { return hasInitialized; }

    static void ResetForTesting() {
        executionStages.clear();
        hasInitialized = false;
    }

private:
    inline static StageTable executionStages;
    inline static bool hasInitialized = false;
};

}  // namespace Kit::InitializationManagement
