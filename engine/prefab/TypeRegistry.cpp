/*
 * Keeps the makers in function-local statics, created on first use, so registration works even
 * during static initialisation.
 */
#include "engine/prefab/TypeRegistry.h"

namespace eng {

std::map<std::string, TypeRegistry::ComponentMaker>& TypeRegistry::Components() {
    static std::map<std::string, ComponentMaker> components;
    return components;
}

std::map<std::string, AssetMaker>& TypeRegistry::Assets() {
    static std::map<std::string, AssetMaker> assets;
    return assets;
}

// The pointer leads into the map: it survives other registrations but dangles once this name is
// removed.
const TypeRegistry::ComponentMaker* TypeRegistry::FindComponent(const std::string& name) {
    auto it = Components().find(name);
    return it == Components().end() ? nullptr : &it->second;
}

const AssetMaker* TypeRegistry::FindAsset(const std::string& name) {
    auto it = Assets().find(name);
    return it == Assets().end() ? nullptr : &it->second;
}

}  // namespace eng
