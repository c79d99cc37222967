#pragma once
// A readiness counter for several parallel tasks: each participant reports its state (ready or
// not) and its progress; OnChanged runs on every report, OnReady once when all are ready.
//
//   Tools::RaceCondition loads(2);
//   loads.OnReady.Add([] { ShowContent(); });
//   loads.SetState(0, true);    // OnChanged
//   loads.SetState(1, true);    // OnChanged, then OnReady (then OnReady is forgotten)

#include <vector>

#include "engine/core/Event.h"

namespace Tools {

class RaceCondition {
public:
    // `count` participants, all not ready, progress 0. A negative count is refused (no
    // participants) with an error line; no participants at all get a warning.
    explicit RaceCondition(int count);

    eng::Event<> OnReady;
    eng::Event<> OnChanged;

    int Count() const { return static_cast<int>(elements.size()); }

    // An invalid index is logged and changes nothing.
    void SetState(int index, bool state);
    void SetProgress(int index, float t);

    // The mean progress of the participants (0 without participants).
    float GetProgress() const;
    // The share of participants that are ready (0 without participants).
    float GetStateProgress() const;

private:
    std::vector<bool> elements;
    std::vector<float> progress;
};

}  // namespace Tools
