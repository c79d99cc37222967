#pragma once
// Switches another component (a fitter) by the screen's shape: each time this one is enabled,
// the other is enabled only on screens narrower than 16:9 (width / height below 1.7777778, in
// float32, so an exact 16:9 screen such as 1920 x 1080 counts as wide and disables it).

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace Kit::UI {

class Custom_UI_Fitter : public eng::Behaviour {
public:
    static constexpr float kWideAspect = 1.7777778f;

    eng::Ref<eng::Component> uiFitter;

    void VisitFields(eng::FieldVisitor& v) override;

    // Whether a width x height screen gets the fitter; none for a screen without size.
    static bool EnablesFitter(int width, int height);

protected:
    void OnEnable() override;
};

}  // namespace Kit::UI
