/*
 * Owns the root objects of a scene, creates new ones and searches them by name. Whether a new root
 * is activated at once depends on the loaded flag, which SceneManager sets after the builder has
 * run.
 */
#include "engine/core/Scene.h"

#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"

namespace eng {

Scene::Scene(std::string nameIn, int handleIn) : name(std::move(nameIn)), handle(handleIn) {}

Scene::~Scene() = default;

SceneObject& Scene::CreateRoot(std::string objectName) {
    roots.push_back(std::make_unique<SceneObject>(std::move(objectName), this, nullptr));
    SceneObject& object = *roots.back();
    // While the scene is being built this is skipped, and SceneManager activates all roots
    // together later.
    if (loaded) Engine::Current().ActivateLoadedTree({&object});
    return object;
}

SceneObject* Scene::Find(std::string_view objectName) const {
    SceneObject* found = nullptr;
    for (auto& root : roots) {
        root->ForEachInHierarchy([&](SceneObject& o) {
            // The callback cannot stop the walk, so the test of found keeps a later match from
            // replacing the first.
            if (!found && o.Name() == objectName) found = &o;
        });
        if (found) break;
    }
    return found;
}

}  // namespace eng
