/*
 * Runs one shared walk over the behaviours at and below its object, adding them to the registry on
 * waking and removing them on destruction. An exception ends the walk and is logged under the
 * scope label; behaviours handled before it keep their change, and later ones are not reached.
 */
#include "app/foundation/DependencyFiller.h"

#include <exception>
#include <typeinfo>
#include <vector>

#include "app/foundation/DI.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/Ref.h"
#include "engine/core/SceneObject.h"

void DependencyFiller::VisitFields(eng::FieldVisitor& v) {
    v.Field(SCOPE, "SCOPE");
    eng::Behaviour::VisitFields(v);
}

template <class F>
void DependencyFiller::ForEachRegistered(F&& action) {
    auto found = GetSceneObject().GetComponentsInChildren<eng::Behaviour>(true);
    // Handles: a registration may fill promises whose callbacks destroy components of this list.
    std::vector<eng::Ref<eng::Behaviour>> behaviours(found.begin(), found.end());
    try {
        for (auto& ref : behaviours) {
            eng::Behaviour* behaviour = ref.Get();
            // The handle is empty if an earlier step destroyed the behaviour. The type test is
            // exact, so a derived filler would be passed on.
            if (!behaviour || typeid(*behaviour) == typeid(DependencyFiller)) continue;
            action(*behaviour);
        }
    } catch (const std::exception& e) {
        eng::Log::Error("SCOPE: {}", SCOPE);
        eng::Log::Error(e.what());
    }
}

void DependencyFiller::Awake() {
    ForEachRegistered([](eng::Behaviour& behaviour) { DI::AddToRegistry(behaviour); });
}

void DependencyFiller::OnDestroy() {
    ForEachRegistered([](eng::Behaviour& behaviour) { DI::RemoveFromRegistry(behaviour); });
}
