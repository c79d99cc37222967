/*
 * Implements the object tree: each object owns its children and components, and a scene owns the
 * objects without a parent. Two derived flags are kept up to date through the tree. One says
 * whether the object and all its ancestors are active, the other (live) whether the object takes
 * part in lifecycle calls. Changes to the tree, the active state or the components update these
 * flags first and then notify the engine, which reads the finished state.
 */
#include "engine/core/SceneObject.h"

#include <algorithm>

#include "engine/core/Component.h"
#include "engine/core/Engine.h"
#include "engine/core/Scene.h"

namespace eng {

SceneObject::SceneObject(std::string nameIn, Scene* sceneIn, SceneObject* parentIn)
    : name(std::move(nameIn)), scene(sceneIn), parent(parentIn) {
    activeInHierarchy = parent ? parent->activeInHierarchy : true;
    // A child of a live parent starts live, so a component attached to it is reported at once. A
    // root takes its state from the scene, which is not loaded while it is being built.
    live = parent ? parent->live : (scene && scene->IsLoaded());
}

SceneObject::~SceneObject() {
    // Components first, then children, so a component never outlives its object.
    components.clear();
    children.clear();
}

SceneObject& SceneObject::CreateChild(std::string childName) {
    children.push_back(std::make_unique<SceneObject>(std::move(childName), scene, this));
    return *children.back();
}

SceneObject* SceneObject::FindChild(std::string_view childName) const {
    // A child already marked dead can still be in the list, so it is skipped.
    for (auto& c : children)
        if (c->name == childName && c->IsAlive()) return c.get();
    return nullptr;
}

size_t SceneObject::SiblingIndex() const {
    // The siblings of an object without a parent are the scene's roots, so such an object needs a
    // scene.
    auto& list = parent ? parent->children : scene->roots;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == this) return i;
    return 0;
}

void SceneObject::SetSiblingIndex(size_t index) {
    auto& list = parent ? parent->children : scene->roots;
    size_t from = SiblingIndex();
    // The index is the final position, counted after the object has been taken out. In A, B, C, D,
    // moving B to 2 leaves A, C, D and inserts at 2, giving A, C, B, D. An index of 9 is clamped
    // to 3, the end.
    index = std::min(index, list.size() - 1);
    auto self = std::move(list[from]);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(from));
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(index), std::move(self));
}

void SceneObject::SetParent(SceneObject* newParent, bool keepWorldPlacement) {
    if (newParent == parent) return;
    for (auto* p = newParent; p; p = p->parent)
        if (p == this) return;  // cannot move under itself
    // Read before the parent changes, so that the old placement can be restored below.
    Vector3 worldPosition = transform.Position();
    Quaternion worldRotation = transform.Rotation();
    Vector3 worldScale = transform.LossyScale();
    auto& from = parent ? parent->children : scene->roots;
    auto it = std::find_if(from.begin(), from.end(), [&](auto& c) { return c.get() == this; });
    // Holds ownership while the object is in neither list; erasing the slot without this move
    // would delete the object.
    std::unique_ptr<SceneObject> self = std::move(*it);
    from.erase(it);

    parent = newParent;
    // Without a new parent the object becomes a root of the scene it is already in.
    Scene* newScene = newParent ? newParent->scene : scene;
    // The whole subtree needs the new scene, because parentless objects find their siblings
    // through it and new children copy it.
    ForEachInHierarchy([&](SceneObject& o) { o.scene = newScene; });
    (newParent ? newParent->children : newScene->roots).push_back(std::move(self));
    if (keepWorldPlacement) {
        transform.SetPosition(worldPosition);
        transform.SetRotation(worldRotation);
        Vector3 parentScale = newParent ? newParent->transform.LossyScale() : Vector3::One;
        // The local scale is the world scale divided by the parent's: 6 under a parent of 2 gives
        // 3. A parent scale of 0 keeps the world value instead of dividing by zero.
        auto divide = [](float a, float b) { return b == 0 ? a : a / b; };
        transform.localScale = {divide(worldScale.x, parentScale.x), divide(worldScale.y, parentScale.y),
                                divide(worldScale.z, parentScale.z)};
    }

    bool wasActive = activeInHierarchy;
    UpdateActiveInHierarchy(newParent ? newParent->activeInHierarchy : true);
    bool shouldBeLive = newParent ? newParent->live : newScene->IsLoaded();
    // An object that becomes live goes through full activation, so a change of its active state is
    // not reported separately. One that was live already reports only a real change.
    if (shouldBeLive && !live) {
        Engine::Current().ActivateLoadedTree({this});
    } else if (live && wasActive != activeInHierarchy) {
        Engine::Current().OnActiveChanged(*this, activeInHierarchy);
    }
}

int SceneObject::Depth() const {
    int depth = 0;
    for (auto* p = parent; p; p = p->parent) ++depth;
    return depth;
}

void SceneObject::SetActive(bool value) {
    if (activeSelf == value) return;
    bool wasActive = activeInHierarchy;
    activeSelf = value;
    UpdateActiveInHierarchy(parent ? parent->activeInHierarchy : true);
    // Under an inactive parent only the object's own flag changes; the effective state stays false
    // and the engine is not told.
    if (live && wasActive != activeInHierarchy) Engine::Current().OnActiveChanged(*this, activeInHierarchy);
}

void SceneObject::UpdateActiveInHierarchy(bool parentActive) {
    // An inactive parent turns off the whole subtree but leaves each activeSelf as it was, so
    // children return to their own setting when the parent is active again.
    activeInHierarchy = parentActive && activeSelf;
    for (auto& c : children) c->UpdateActiveInHierarchy(activeInHierarchy);
}

void SceneObject::SetLiveRecursive(bool value) {
    // Changes only the flag; no lifecycle calls are made from here.
    live = value;
    for (auto& c : children) c->SetLiveRecursive(value);
}

void SceneObject::Attach(std::unique_ptr<Component> component) {
    component->owner = this;
    // Taken before the move empties the pointer. The owner is set and the component stored before
    // the engine hears of it, so its callbacks can already use its object.
    Component& ref = *component;
    components.push_back(std::move(component));
    if (live && activeInHierarchy) Engine::Current().OnComponentAttached(ref);
}

}  // namespace eng
