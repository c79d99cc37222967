#pragma once
// Base of static accessor classes over the InstanceManifest:
//
//   class _P : public Hub {
//   public:
//       static QRManager* GetQRManager() { return Handle(QRManagerPromise.Get()); }
//   private:
//       inline static InstancePromise<QRManager> QRManagerPromise;
//   };

#include <string>

#include "engine/core/Log.h"
#include "engine/core/TypeName.h"

namespace Kit::InstanceManagement {

class Hub {
protected:
    // Returns `o` unchanged; a missing instance is reported first.
    template <class T>
    static T* Handle(T* o) {
        if (!o) eng::Log::Error("[HUB] {} is null!", eng::TypeName<T>());
        return o;
    }
};

}  // namespace Kit::InstanceManagement
