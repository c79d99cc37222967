#pragma once

#include <memory>
#include <string>

#include "engine/image/Image.h"
#include "engine/ui/Graphic.h"

namespace eng {

// A graphic showing a picture: a sprite by name (pixels are the renderer's business), or pixels the
// program holds (`texture`, a downloaded picture) when it is set. `pixelsPerUnitMultiplier`
// scales the rounded frame of a sliced sprite: a larger value draws thinner corners.
class UIImage final : public Graphic {
public:
    std::string sprite;
    bool preserveAspect = false;
    std::shared_ptr<const Image> texture;
    float pixelsPerUnitMultiplier = 1;

    void VisitFields(FieldVisitor& v) override;
};

}  // namespace eng
