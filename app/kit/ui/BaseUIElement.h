#pragma once
// The base of every element of the kit: four events around showing and hiding, layout rebuilds
// of the element's rectangle, and delayed steps owned by the element.

#include <functional>

#include "engine/core/Component.h"
#include "engine/core/Event.h"

namespace eng {
class RectTransform;
}

namespace Kit::UI {

class BaseUIElement : public eng::Behaviour {
public:
    eng::Event<> BeforeShow;
    eng::Event<> AfterShow;
    eng::Event<> BeforeHide;
    eng::Event<> AfterHide;

    // Immediate layout rebuild of this element's rectangle.
    void Rebuild();
    // Rebuild(), then an immediate rebuild of every active rectangle below (this one included),
    // from the last found to the first.
    void RebuildAllChildren();
    // Marks this element's rectangle for the next layout pass.
    void MarkForRebuild();
    // Rebuild(), then marks every active rectangle below for the next layout pass.
    void MarkAllTransformsForRebuild();
    // Immediate rebuild of every active rectangle of every loaded scene.
    void RebuildAllTransforms();
    void RebuildAllCanvases() { RebuildAllTransforms(); }

    // Runs `action` one frame later / at the end of this frame, as a delayed step of this element:
    // StopAllSequences() cancels it.
    eng::SequenceHandle WaitOneFrame(std::function<void()> action);
    eng::SequenceHandle WaitForEndOfFrame(std::function<void()> action);

    eng::RectTransform* GetRectTransform() const;
};

}  // namespace Kit::UI
