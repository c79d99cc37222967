#pragma once
// A sliding on/off switch: the knob slides to +togglePosition (on) or -togglePosition (off) and
// the track takes OnColor or OffColor, both over transitionTime. Off at creation.

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/math/Color.h"
#include "engine/tween/Ease.h"

namespace eng {
class Graphic;
class RectTransform;
}  // namespace eng

class UI_GenericToggle : public eng::Behaviour {
public:
    eng::Ref<eng::RectTransform> graphic;
    eng::Ref<eng::Graphic> image;
    eng::Color OnColor{1.0f, 1.0f, 1.0f, 1.0f};
    eng::Color OffColor{0.5f, 0.5f, 0.5f, 1.0f};
    float togglePosition = 18.26f;
    float transitionTime = 0.2f;
    eng::Ease ease = eng::Ease::InOutQuad;

    void Toggle(bool on);
    // The state asked for last.
    bool IsOn() const { return isOn; }

    void VisitFields(eng::FieldVisitor& v) override;

protected:
    void Awake() override { Toggle(false); }

private:
    bool isOn = false;
};
