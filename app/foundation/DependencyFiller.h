#pragma once
// Registers every behaviour of its part of a scene with DI when it is created, and unregisters
// them when it is destroyed (so a scene's entries go with the scene). Behaviours on its own
// object and on every object below it count, inactive ones included; fillers themselves do not.
//
// It wakes before the components it registers (ExecutionOrder), so that their own creation step
// can already resolve against what this scene part brings.

#include <string>

#include "engine/core/Component.h"

class DependencyFiller : public eng::Behaviour {
public:
    static constexpr int kExecutionOrder = -1000;

    // A label for the error lines of this filler (which scene part failed).
    std::string SCOPE;

    void VisitFields(eng::FieldVisitor& v) override;
    int ExecutionOrder() const override { return kExecutionOrder; }

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    template <class F>
    void ForEachRegistered(F&& action);
};
