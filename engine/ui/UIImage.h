#pragma once

#include <string>

#include "engine/ui/Graphic.h"

namespace eng {

// A graphic showing a picture (by name; pixels are the renderer's business).
class UIImage final : public Graphic {
public:
    std::string sprite;
    bool preserveAspect = false;

    void VisitFields(FieldVisitor& v) override;
};

}  // namespace eng
