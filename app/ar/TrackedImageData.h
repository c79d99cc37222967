#pragma once
// One target of ImageTrackingHelper: the picture learnt as a whole and as a 3 x 3 grid of slices,
// and the object placed at the picture's centre while any of them is tracked.

#include <memory>
#include <string>

#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "engine/core/SceneObject.h"
#include "engine/image/Image.h"
#include "engine/math/Vector3.h"

namespace eng {
class FieldVisitor;
}

struct TrackedImageData {
    std::string Id;
    std::shared_ptr<eng::Image> Texture;
    // (Id, whether the target is now fully tracked), raised when the combined state changes.
    eng::Event<const std::string&, bool> OnStateChanged;
    eng::Ref<eng::SceneObject> Prefab;
    bool UpdateRotation = false;
    bool UpdatePosition = false;
    bool OffsetEnabled = false;
    eng::Vector3 OffsetPosition;
    bool PositionSet = false;

    void VisitFields(eng::FieldVisitor& v);
};
