#pragma once
// The AR session component: while it is enabled and its object active, the AR layer runs
// (XrSystem.h). Disabling it pauses the session; Reset() starts tracking again from nothing.

#include "engine/core/Component.h"
#include "engine/xr/XrTypes.h"

namespace eng {

class ARSession : public Behaviour {
public:
    static SessionState state();  // of the current engine's AR layer
    void Reset();

protected:
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace eng
