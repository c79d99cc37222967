#pragma once
// A rectangular clip: everything drawn below this object (its children and their children) shows
// only inside this object's rectangle, as a scroll view's viewport shows the part of its content
// that lies inside it. The object's own graphic is not clipped by it. Masks inside masks clip to
// the part all of them share. `padding` moves the edges inwards (left, bottom, right, top; pixels
// in the rectangle's own space), and a disabled mask clips nothing.

#include "engine/core/Component.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector4.h"

namespace eng {

class RectMask2D final : public Component {
public:
    Vector4 padding{0, 0, 0, 0};

    void VisitFields(FieldVisitor& v) override;

    // The clip rectangle in the object's own space (its rectangle less the padding); empty when the
    // padding eats it up.
    Rect ClipRect() const;
};

}  // namespace eng
