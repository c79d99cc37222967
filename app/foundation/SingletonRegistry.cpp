/*
 * Hands a list of components to the InstanceManifest during Awake, which makes them available by
 * exact type from then on. AutoFill prepares that list beforehand from the registry's own branch,
 * using GetChildDepth to leave out objects that lie too deep.
 */
#include "app/foundation/SingletonRegistry.h"

#include <string>

#include "app/foundation/InstanceManifest.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"

namespace Kit::InstanceManagement {

namespace {
constexpr int kMaxDepth = 100;
}

void SingletonRegistry::VisitFields(eng::FieldVisitor& v) {
    v.Field(singletonsToRegister, "singletonsToRegister");
    v.Field(autoFillDepth, "autoFillDepth");
    eng::Behaviour::VisitFields(v);
}

void SingletonRegistry::Awake() {
    eng::Log::Info("[REG] Singleton registry: [frame {}] {} - registering {} systems", eng::Time::FrameCount(), Name(),
                   singletonsToRegister.size());
    for (size_t i = 0; i < singletonsToRegister.size(); ++i) {
        eng::Component* system = singletonsToRegister[i].Get();
        if (!system) {
            eng::Log::Warning("[REG] Singleton registry: {} - entry {} is empty or destroyed. Skipping registration.",
                              Name(), i);
            continue;
        }
        // List order matters when two entries share an exact type: the manifest keeps the first
        // live one and skips the second.
        InstanceManifest::Register(*system);
    }
}

void SingletonRegistry::AutoFill() {
    if (GetSceneObject().IsLive()) return;
    singletonsToRegister.clear();
    GetSceneObject().ForEachInHierarchy(
        [&](eng::SceneObject& object) {
            // Depth counts from the scene root, not from this registry: with a limit of 2, a
            // registry on a root object reaches its grandchildren.
            if (GetChildDepth(object, 0) > static_cast<float>(autoFillDepth)) return;
            for (auto* behaviour : object.GetComponents<eng::Behaviour>())
                if (behaviour != this) singletonsToRegister.emplace_back(behaviour);
        },
        false);
}

float SingletonRegistry::GetChildDepth(const eng::SceneObject& t, int count) {
    int depth = count;
    // A root object adds nothing and its child adds one; the cap bounds the climb.
    for (const eng::SceneObject* p = t.Parent(); p && depth < kMaxDepth; p = p->Parent()) ++depth;
    return static_cast<float>(depth);
}

}  // namespace Kit::InstanceManagement
