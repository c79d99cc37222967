#pragma once
// A lazily resolving handle to the instance of `T` in the InstanceManifest, meant for a static
// field of an accessor class (Hub). Once found, the instance is kept and the manifest is not asked
// again while it lives; a miss is not kept, so the next Get asks again.

#include "app/foundation/InstanceManifest.h"
#include "engine/core/Ref.h"

namespace Kit::InstanceManagement {

template <class T>
class InstancePromise {
public:
    T* Get() {
        if (T* found = current.Get()) return found;
        current = eng::Ref<T>(InstanceManifest::GetInstance<T>());
        return current.Get();
    }

private:
    eng::Ref<T> current;  // reads null again once the instance is destroyed
};

}  // namespace Kit::InstanceManagement
