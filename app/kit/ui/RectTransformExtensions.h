#pragma once
// Axis helpers for the scroll views: the size along and across a direction, and a position on it.

#include "app/kit/ui/ScrollRectDirection.h"

namespace eng {
class RectTransform;
}

namespace Kit::UI {

class RectTransformExtensions {
public:
    // The width for a horizontal direction, the height for a vertical one.
    static float GetElementWidth(const eng::RectTransform& rect, ScrollRectDirection direction);
    // The other one.
    static float GetElementHeight(const eng::RectTransform& rect, ScrollRectDirection direction);
    // Anchored position (p, 0) for a horizontal direction, (0, p) for a vertical one.
    static void SetElementPosition(eng::RectTransform& rect, ScrollRectDirection direction, float position);
    // The anchored position on the direction's axis.
    static float GetElementPosition(const eng::RectTransform& rect, ScrollRectDirection direction);
};

}  // namespace Kit::UI
