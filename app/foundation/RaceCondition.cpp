/*
 * Tracks a ready flag and a progress value per participant in two separate arrays. Reports are
 * range-checked, stored, then announced through OnChanged. Only SetState can go on to fire
 * OnReady; progress values never do, even when all have reached 1.
 */
#include "app/foundation/RaceCondition.h"

#include <algorithm>
#include <numeric>

#include "engine/core/Log.h"

namespace Tools {

namespace {
const char* BoolText(bool value) { return value ? "True" : "False"; }
}  // namespace

RaceCondition::RaceCondition(int count) {
    if (count < 0) {
        eng::Log::Error("Race condition cannot have {} participants", count);
        count = 0;
    } else if (count == 0) {
        eng::Log::Warning("Race condition of 0 participants is never ready");
    }
    elements.assign(static_cast<size_t>(count), false);
    progress.assign(static_cast<size_t>(count), 0.0f);
}

void RaceCondition::SetState(int index, bool state) {
    if (index < 0 || index >= Count()) {
        eng::Log::Error("Race condition of {} is trying to be set at index {} with a state {}", Count(), index,
                        BoolText(state));
        return;
    }
    elements[static_cast<size_t>(index)] = state;
    OnChanged.Invoke();
    // Tested after OnChanged, so a state changed by one of its handlers counts. With no
    // participants this is never reached, as every index is refused above. A handler added to
    // OnReady after it fired runs on the next report that finds all ready.
    if (std::all_of(elements.begin(), elements.end(), [](bool ready) { return ready; })) {
        // Forgotten before it runs, so it fires once even if a handler reports again.
        auto ready = OnReady;
        OnReady.Clear();
        ready.Invoke();
    }
}

void RaceCondition::SetProgress(int index, float t) {
    if (index < 0 || index >= Count()) {
        eng::Log::Error("Race condition of {} is trying to set progress at index {} with a value {}", Count(), index,
                        t);
        return;
    }
    progress[static_cast<size_t>(index)] = t;
    OnChanged.Invoke();
}

float RaceCondition::GetProgress() const {
    if (progress.empty()) return 0.0f;
    // Values are averaged as reported, without clamping: 1.0 and 0.5 give 0.75.
    return std::accumulate(progress.begin(), progress.end(), 0.0f) / static_cast<float>(progress.size());
}

float RaceCondition::GetStateProgress() const {
    if (elements.empty()) return 0.0f;
    auto ready = std::count(elements.begin(), elements.end(), true);
    return static_cast<float>(ready) / static_cast<float>(elements.size());
}

}  // namespace Tools
