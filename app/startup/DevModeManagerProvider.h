#pragma once
// The developer panel for the developer mode: made from its template under this provider's object
// the first time it is asked for.

#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/SceneObject.h"
#include "engine/prefab/ObjectTemplate.h"
#include "engine/prefab/PrefabLibrary.h"

class DevModeManagerProvider : public eng::Behaviour {
public:
    std::shared_ptr<eng::ObjectTemplate> devModePrefab;

    // The panel; made from devModePrefab on the first call. Null (with an error line) when there is
    // no template to make it from.
    eng::SceneObject* DevModeContent();

    void VisitFields(eng::FieldVisitor& v) override;

private:
    eng::Ref<eng::SceneObject> _devMode;
    eng::PrefabLibrary templates;
};
