#pragma once
// Scene object helpers of the kit: render layers for a whole branch, and component lookups that
// must succeed.
//
//   auto& camera = Tools::Extensions::GetMandatoryComponent<CameraRig>(object);  // or throws
//   Tools::Extensions::SetLayerRecursively(content, kOverlayLayer);

#include <stdexcept>
#include <string>

#include "engine/core/SceneObject.h"
#include "engine/core/TypeName.h"

namespace eng {
class RectTransform;
}

namespace Tools::Extensions {

// A component that had to be there was not.
class MissingComponentError : public std::runtime_error {
public:
    explicit MissingComponentError(const std::string& what) : std::runtime_error(what) {}
};

// The object's placement as a layout rectangle; null when it is not a UI object.
eng::RectTransform* RectTransform(const eng::SceneObject& object);

// Sets the render layer of `object` only.
void SetLayer(eng::SceneObject& object, int layer);
// Sets the render layer of `object` and of every object below it, inactive ones included.
void SetLayerRecursively(eng::SceneObject& object, int layer);

template <class T>
T& GetMandatoryComponent(const eng::SceneObject& object) {
    if (T* found = object.GetComponent<T>()) return *found;
    throw MissingComponentError("Component " + eng::TypeName<T>() + " was not present on " + object.Name());
}

// This object or one below it (active ones, unless `includeInactive`).
template <class T>
T& GetMandatoryComponentInChildren(const eng::SceneObject& object, bool includeInactive = false) {
    if (T* found = object.GetComponentInChildren<T>(includeInactive)) return *found;
    throw MissingComponentError("Component " + eng::TypeName<T>() + " was not present on " + object.Name());
}

template <class T>
T& GetMandatoryComponent(const eng::Component& component) {
    return GetMandatoryComponent<T>(component.GetSceneObject());
}
template <class T>
T& GetMandatoryComponentInChildren(const eng::Component& component, bool includeInactive = false) {
    return GetMandatoryComponentInChildren<T>(component.GetSceneObject(), includeInactive);
}

}  // namespace Tools::Extensions
