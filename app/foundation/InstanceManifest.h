#pragma once
// The kit's type-exact instance registry: one instance per exact run-time type. Entries are weak:
// an instance that was destroyed reads as not registered, and registering its type again puts the
// new instance in its place (a reloaded scene brings new systems).
//
//   InstanceManifest::Register(qrManager);
//   QRManager* manager = InstanceManifest::GetInstance<QRManager>();   // null when none
//
// Kept per engine, like the dependency registry (one per app run). Main thread only.

#include <typeinfo>

#include "engine/core/Object.h"

namespace Kit::InstanceManagement {

class InstanceManifest {
public:
    // Adds `instance` under its exact run-time type; a live instance of that type stays and the
    // new one is skipped with a warning.
    static void Register(eng::Object& instance);

    // The live instance registered under exactly `type`, or null.
    static eng::Object* GetInstance(const std::type_info& type);

    template <class T>
    static T* GetInstance() {
        // The entry's exact type is T, so the cast is exact.
        return static_cast<T*>(GetInstance(typeid(T)));
    }
};

}  // namespace Kit::InstanceManagement
