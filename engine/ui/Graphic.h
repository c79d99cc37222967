#pragma once
// Something a canvas draws: a coloured rectangle (the object's RectTransform). Graphics are what
// the pointer hits (see PointerInput.h): a graphic is a target while it is drawn, `raycastTarget`
// is on and the opacity groups above it block raycasts.

#include "engine/core/Component.h"
#include "engine/math/Color.h"
#include "engine/math/Vector2.h"

namespace eng {

class Canvas;
class RectTransform;

class Graphic : public Component {
public:
    Color color{1.0f, 1.0f, 1.0f, 1.0f};
    bool raycastTarget = true;

    void VisitFields(FieldVisitor& v) override;

    // The nearest canvas at or above this object, or null.
    Canvas* GetCanvas() const;
    RectTransform* GetRectTransform() const;
    // Active, enabled, under a canvas that draws, with a rectangle.
    bool IsDrawn() const;
    // The colour's alpha times the effective alpha of the opacity groups above.
    float EffectiveAlpha() const;
    // A pointer at this screen point would hit this graphic (ignoring what lies on top of it).
    bool IsRaycastHit(Vector2 screenPoint) const;
};

}  // namespace eng
