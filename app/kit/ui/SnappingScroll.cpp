/*
 * Supplies the shared defaults of the snapping views. Start leads to Initialize, and Next and
 * Previous lead to SetIndex; these are virtual, so a derived view gets its behaviour by overriding
 * them.
 */
#include "app/kit/ui/SnappingScroll.h"

#include <algorithm>

#include "engine/core/FieldVisitor.h"
#include "engine/core/Time.h"
#include "engine/ui/RectTransform.h"

namespace Kit::UI {

void SnappingScroll::VisitFields(eng::FieldVisitor& v) {
    v.Field(Content, "Content");
    v.Field(ScrollRectDirection, "ScrollRectDirection");
    v.Field(ScrollSensitivity, "ScrollSensitivity");
    v.Field(Inertia, "Inertia");
    v.Field(Tollerance, "Tollerance");
    v.Field(ChangeSensitivity, "ChangeSensitivity");
    v.Field(InitializeAtStart, "InitializeAtStart");
    BaseUIElement::VisitFields(v);
}

void SnappingScroll::Start() {
    if (InitializeAtStart) Initialize(0);
}

void SnappingScroll::Initialize(int) {}
void SnappingScroll::SetIndex(int) {}
void SnappingScroll::SetIndexInstantly(int) {}
// No range check or wrap here: from index 2 this asks for 3, and the override of SetIndex decides
// whether 3 exists.
void SnappingScroll::Next() { SetIndex(CurrentIndex() + 1); }
void SnappingScroll::Previous() { SetIndex(CurrentIndex() - 1); }
void SnappingScroll::OnBeginDrag(eng::PointerEventData&) {}
void SnappingScroll::OnEndDrag(eng::PointerEventData&) {}
void SnappingScroll::OnDrag(eng::PointerEventData&) {}

// The negated test below also catches a NaN Inertia. With Inertia 0.05, a frame of 0.01 s gives
// 0.2, and one of 0.1 s is capped at 1, so the glide cannot overshoot.
float SnappingScroll::GlideFactor() const {
    // No inertia: arrive at once.
    if (!(Inertia > 0)) return 1.0f;
    return std::clamp(static_cast<float>(eng::Time::DeltaSeconds()) / Inertia, 0.0f, 1.0f);
}

}  // namespace Kit::UI
