#pragma once
// Glues its own rectangle into another one: at creation it moves under Parent, takes Parent's
// pivot, resets its local placement and sets all four edge offsets to 0, so that it fills Parent
// as far as its anchors allow.

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace eng {
class RectTransform;
}

namespace Kit::UI {

class RectTransformCopier : public eng::Behaviour {
public:
    static constexpr const char* kNoParent = "NO ORIGINAL RECT SET FOR RectTransformCopier!";

    eng::Ref<eng::RectTransform> Parent;
    // A label for the scene data; not used.
    std::string DisplayName;

    void VisitFields(eng::FieldVisitor& v) override;

protected:
    void Awake() override;
};

}  // namespace Kit::UI
