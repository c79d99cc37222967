#pragma once
// A localization variable that holds the current local time, for texts that show it live
// ("{global.CurrentTime:...}").

#include "engine/core/WallClock.h"
#include "engine/l10n/Variable.h"

namespace Tools {

class CurrentTime final : public eng::IVariable, public eng::IVariableValueChanged {
public:
    eng::LocalTime SourceValue;

    eng::VariableValue GetSourceValue() const override { return SourceValue; }
    eng::Event<eng::IVariable&>& ValueChanged() override { return changed; }

    // Reads the engine's wall clock, then raises ValueChanged with this variable.
    void UpdateTime();

private:
    eng::Event<eng::IVariable&> changed;
};

}  // namespace Tools
