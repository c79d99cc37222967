/*
 * Keeps one weak reference per exact run-time type in a system owned by the current engine, so
 * Register and GetInstance see the same map for as long as that engine is current.
 */
#include "app/foundation/InstanceManifest.h"

#include <typeindex>
#include <unordered_map>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Ref.h"
#include "engine/core/TypeName.h"

namespace Kit::InstanceManagement {

namespace {

class ManifestState final : public eng::EngineSystem {
public:
    explicit ManifestState(eng::Engine&) {}
    std::unordered_map<std::type_index, eng::Ref<eng::Object>> instances;
};

ManifestState& CurrentManifestState() { return eng::Engine::Current().System<ManifestState>(); }

}  // namespace

void InstanceManifest::Register(eng::Object& instance) {
    const std::type_info& type = typeid(instance);
    auto& slot = CurrentManifestState().instances[std::type_index(type)];
    // The lookup above inserts an empty reference for a new type, and a destroyed instance leaves
    // one behind; both test false here and get filled, while a live instance keeps its place.
    if (slot) {
        eng::Log::Warning("[REG] instance of type {} is already registered. Skipping registration.",
                          eng::SimpleTypeName(type));
        return;
    }
    eng::Log::Info("[REG] registering {} ... ", eng::SimpleTypeName(type));
    slot = eng::Ref<eng::Object>(instance);
}

eng::Object* InstanceManifest::GetInstance(const std::type_info& type) {
    auto& instances = CurrentManifestState().instances;
    auto it = instances.find(std::type_index(type));
    return it == instances.end() ? nullptr : it->second.Get();
}

}  // namespace Kit::InstanceManagement
