/*
 * Hands out one panel object, building it on demand and remembering it in _devMode.
 */
#include "app/startup/DevModeManagerProvider.h"

#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"

void DevModeManagerProvider::VisitFields(eng::FieldVisitor& v) {
    v.Field(devModePrefab, "devModePrefab");
    v.Field(_devMode, "_devMode");
    eng::Behaviour::VisitFields(v);
}

eng::SceneObject* DevModeManagerProvider::DevModeContent() {
    // A panel already held here wins, so devModePrefab is needed only when _devMode yields
    // nothing.
    if (auto* panel = _devMode.Get()) return panel;
    if (!devModePrefab) {
        eng::Log::Error("[DevMode] There is no developer panel template");
        return nullptr;
    }
    auto built = templates.Instantiate(devModePrefab, GetSceneObject());
    _devMode = built.root;
    return built.root;
}
