#pragma once
// A speaker button: Set gives it one click action, and the mute indicator shows exactly when that
// action reports true.

#include <functional>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/SceneObject.h"

namespace eng {
class Button;
}

class UI_SpeakerButton : public eng::Behaviour {
public:
    eng::Ref<eng::Button> button;
    eng::Ref<eng::SceneObject> muteIndicator;

    void VisitFields(eng::FieldVisitor& v) override;

    // Replaces every click handler of `button` by one that calls `onClick` and shows the
    // indicator exactly when it returned true.
    void Set(std::function<bool()> onClick);
};
