#pragma once
// Spins its object clockwise about the view axis: -speed degrees per second.

#include "engine/core/Component.h"

namespace Kit::UI {

class IconRotator : public eng::Behaviour {
public:
    float speed = 2;

    void VisitFields(eng::FieldVisitor& v) override;

protected:
    void Update() override;
};

}  // namespace Kit::UI
