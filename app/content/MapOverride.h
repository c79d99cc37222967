#pragma once
// A developer toggle kept in the preference "MapOverride" (1 = on): the marker shows green while
// it is on and dark red while it is off, and a press flips it, saves it and quits the app so that
// the next start reads it.

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/math/Color32.h"

namespace eng {
class UIImage;
}

class MapOverride : public eng::Behaviour {
public:
    static constexpr const char* kPreference = "MapOverride";
    static constexpr eng::Color32 kOnColour{51, 193, 7, 255};
    static constexpr eng::Color32 kOffColour{106, 0, 0, 255};

    eng::Ref<eng::UIImage> marker;

    static bool IsOn();
    // Bound to a control.
    void OnPress();

    void VisitFields(eng::FieldVisitor& v) override;

protected:
    void OnEnable() override;
};
