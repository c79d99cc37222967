#pragma once
// A drawing canvas: the UI below it is drawn (and hit by the pointer) only while the canvas
// component is enabled. A root canvas (one with no canvas above it) covers the whole screen;
// root canvases draw in the order of `sortingOrder` (higher on top), equal orders in scene and
// hierarchy order. Nested canvases draw in the hierarchy order of their parent canvas.

#include "engine/core/Component.h"

namespace eng {

class Canvas final : public Component {
public:
    int sortingOrder = 0;

    void VisitFields(FieldVisitor& v) override;

    bool IsRootCanvas() const;
    // The topmost canvas at or above this one.
    Canvas& RootCanvas();
    // This canvas and every canvas above it are enabled.
    bool IsDrawn() const;
};

}  // namespace eng
