#pragma once
// The context manager's references into the UI scene: every known context, and the status text.

#include <vector>

#include "app/startup/UIContext.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/SceneObject.h"

class ContextManagerReferenceProvider : public eng::Behaviour {
public:
    std::vector<UIContext> contextUIs;
    eng::Ref<eng::SceneObject> statusText;

    void VisitFields(eng::FieldVisitor& v) override;
};
