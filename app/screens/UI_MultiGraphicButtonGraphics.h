#pragma once
// The graphics a multi-graphic button colours together.

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace eng {
class Graphic;
}

class UI_MultiGraphicButtonGraphics : public eng::Behaviour {
public:
    std::vector<eng::Ref<eng::Graphic>> targetGraphics;

    void VisitFields(eng::FieldVisitor& v) override;
};
