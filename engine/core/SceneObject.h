#pragma once
// Scene objects: the nodes of a scene's hierarchy. An object owns its children and its components;
// a scene owns its root objects. Objects are created through a scene, a parent or a scene builder
// and destroyed with eng::Destroy (deferred to the end of the frame).

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"

namespace eng {

class Component;
class Scene;

class SceneObject final : public Object {
public:
    SceneObject(std::string name, Scene* scene, SceneObject* parent);
    ~SceneObject() override;

    const std::string& Name() const { return name; }
    void SetName(std::string value) { name = std::move(value); }
    Scene* GetScene() const { return scene; }

    // Hierarchy. Children are kept in sibling order.
    SceneObject* Parent() const { return parent; }
    size_t ChildCount() const { return children.size(); }
    SceneObject& Child(size_t index) const { return *children.at(index); }
    SceneObject& CreateChild(std::string childName);
    SceneObject* FindChild(std::string_view childName) const;
    // Moves this object under `newParent` (null: to the root of its scene), as the last sibling.
    // With `keepWorldPlacement` the world position, rotation and scale stay as they were.
    void SetParent(SceneObject* newParent, bool keepWorldPlacement = true);
    void SetSiblingIndex(size_t index);
    size_t SiblingIndex() const;
    // Number of ancestors up to the root (a root object has 0).
    int Depth() const;

    bool ActiveSelf() const { return activeSelf; }
    bool ActiveInHierarchy() const { return activeInHierarchy; }
    void SetActive(bool value);

    Transform& GetTransform() { return transform; }
    const Transform& GetTransform() const { return transform; }

    int Layer() const { return layer; }
    void SetLayer(int value) { layer = value; }

    template <class T, class... Args>
    T& AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *component;
        Attach(std::move(component));
        return ref;
    }
    template <class T, class... Args>
    T& Add(Args&&... args) {
        return AddComponent<T>(std::forward<Args>(args)...);
    }

    const std::vector<std::unique_ptr<Component>>& Components() const { return components; }
    template <class T>
    T* GetComponent() const;
    template <class T>
    std::vector<T*> GetComponents() const;
    // Depth-first, this object first; inactive objects are skipped unless asked for.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    template <class T>
    T* GetComponentInParent() const;

    // Visits this object and every object below it, depth-first, parents before children.
    template <class F>
    void ForEachInHierarchy(F&& visit, bool includeInactive = true) {
        if (!includeInactive && !activeInHierarchy) return;
        visit(*this);
        for (size_t i = 0; i < children.size(); ++i) children[i]->ForEachInHierarchy(visit, includeInactive);
    }

    // True once the object belongs to a loaded scene (built objects wait for their scene's load).
    bool IsLive() const { return live; }

private:
    friend class Engine;
    friend class Scene;
    friend class Component;

    void Attach(std::unique_ptr<Component> component);
    void UpdateActiveInHierarchy(bool parentActive);
    void SetLiveRecursive(bool value);

    std::string name;
    Scene* scene;
    SceneObject* parent;
    std::vector<std::unique_ptr<SceneObject>> children;
    std::vector<std::unique_ptr<Component>> components;
    bool activeSelf = true;
    bool activeInHierarchy = true;
    bool live = false;
    bool destroyScheduled = false;
    int layer = 0;
    Transform transform{*this};
};

template <class T>
T* SceneObject::GetComponent() const {
    for (auto& c : components)
        if (auto* t = dynamic_cast<T*>(c.get()); t && c->IsAlive()) return t;
    return nullptr;
}

template <class T>
std::vector<T*> SceneObject::GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components)
        if (auto* t = dynamic_cast<T*>(c.get()); t && c->IsAlive()) out.push_back(t);
    return out;
}

template <class T>
T* SceneObject::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy) return nullptr;
    if (auto* t = GetComponent<T>()) return t;
    for (auto& child : children)
        if (auto* t = child->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
}

template <class T>
std::vector<T*> SceneObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    const_cast<SceneObject*>(this)->ForEachInHierarchy(
        [&](SceneObject& o) {
            auto found = o.GetComponents<T>();
            out.insert(out.end(), found.begin(), found.end());
        },
        includeInactive);
    return out;
}

template <class T>
T* SceneObject::GetComponentInParent() const {
    for (const SceneObject* o = this; o; o = o->parent)
        if (auto* t = o->GetComponent<T>()) return t;
    return nullptr;
}

template <class T>
T* Component::GetComponent() const {
    return owner->GetComponent<T>();
}

template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
    return owner->GetComponentInChildren<T>(includeInactive);
}

}  // namespace eng
