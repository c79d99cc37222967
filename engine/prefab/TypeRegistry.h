#pragma once
// The component and data-asset types that descriptions may name, by type name. Registration is
// code, done once at start-up (the app registers its types); a second registration of a name
// replaces the first.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "engine/prefab/DataAsset.h"

namespace eng {

struct AssetMaker {
    const std::type_info* type;
    std::function<std::shared_ptr<DataAsset>()> make;
};

class TypeRegistry {
public:
    using ComponentMaker = std::function<Component&(SceneObject&)>;

    template <class T>
    static void RegisterComponent(const std::string& name) {
        Components()[name] = [](SceneObject& o) -> Component& { return o.AddComponent<T>(); };
    }
    template <class T>
    static void RegisterAsset(const std::string& name) {
        Assets()[name] = AssetMaker{&typeid(T), [] { return std::static_pointer_cast<DataAsset>(std::make_shared<T>()); }};
    }

    // Takes a name back (tests that register stand-ins, a content pack that is unloaded).
    static void RemoveComponent(const std::string& name) { Components().erase(name); }
    static void RemoveAsset(const std::string& name) { Assets().erase(name); }

    static const ComponentMaker* FindComponent(const std::string& name);
    static const AssetMaker* FindAsset(const std::string& name);

private:
    static std::map<std::string, ComponentMaker>& Components();
    static std::map<std::string, AssetMaker>& Assets();
};

}  // namespace eng
