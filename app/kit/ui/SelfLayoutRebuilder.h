#pragma once
// Rebuilds the layout of its own rectangle, at once or at the next layout pass (for scene data
// and events that need a rebuild at a given moment).

#include "app/kit/ui/BaseUIElement.h"

namespace Kit::UI {

class SelfLayoutRebuilder : public BaseUIElement {
public:
    void ForceRebuildLayout() { Rebuild(); }
    // BaseUIElement::MarkForRebuild() marks it for the next layout pass.
};

}  // namespace Kit::UI
