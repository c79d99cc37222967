#pragma once
// The numbers of a design grid for the scene data (a screen of Aspect at WidthPX pixels, lines
// every GridSpacing pixels); it holds them and does nothing with them.

#include "engine/core/Component.h"

namespace Kit::UI {

class UIGridRenderer : public eng::Behaviour {
public:
    float Aspect = 1.7777778f;
    int WidthPX = 1920;
    int GridSpacing = 256;
    float Width = 0;
    float Height = 0;

    void VisitFields(eng::FieldVisitor& v) override;
};

}  // namespace Kit::UI
