#pragma once
// The developer panel's close control.

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

class DevModeManager;

class CloseDevMode : public eng::Behaviour {
public:
    eng::Ref<DevModeManager> devModeManager;

    void VisitFields(eng::FieldVisitor& v) override;

    // Closes the panel once the manager has been injected; does nothing before.
    void CloseWindow();

protected:
    void Awake() override;
};
