#pragma once
// A graphic showing a texture (pixels the program holds, not a named sprite): a camera picture,
// a depth view, a downloaded image. `uvRect` is the part of the texture shown (normalised).

#include <memory>

#include "engine/image/Image.h"
#include "engine/math/Rect.h"
#include "engine/ui/Graphic.h"

namespace eng {

class RawImage final : public Graphic {
public:
    std::shared_ptr<const Image> texture;
    Rect uvRect{0.0f, 0.0f, 1.0f, 1.0f};

    void VisitFields(FieldVisitor& v) override;
};

}  // namespace eng
