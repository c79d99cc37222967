/*
 * Lets scroll code work on one axis without branching on the direction itself. Width here means
 * the size along the direction and height the size across it, whatever the screen axis.
 */
#include "app/kit/ui/RectTransformExtensions.h"

#include "engine/ui/RectTransform.h"

namespace Kit::UI {

// A 300 by 100 rectangle gives 300 for Horizontal and 100 for Vertical.
float RectTransformExtensions::GetElementWidth(const eng::RectTransform& rect, ScrollRectDirection direction) {
    eng::Vector2 size = rect.Size();
    return direction == ScrollRectDirection::Horizontal ? size.x : size.y;
}

float RectTransformExtensions::GetElementHeight(const eng::RectTransform& rect, ScrollRectDirection direction) {
    eng::Vector2 size = rect.Size();
    return direction == ScrollRectDirection::Horizontal ? size.y : size.x;
}

// Overwrites both components: the cross axis goes to 0, so a caller that must keep it has to write
// the single component itself.
void RectTransformExtensions::SetElementPosition(eng::RectTransform& rect, ScrollRectDirection direction,
                                                 float position) {
    rect.anchoredPosition =
        direction == ScrollRectDirection::Horizontal ? eng::Vector2(position, 0) : eng::Vector2(0, position);
}

float RectTransformExtensions::GetElementPosition(const eng::RectTransform& rect, ScrollRectDirection direction) {
    return direction == ScrollRectDirection::Horizontal ? rect.anchoredPosition.x : rect.anchoredPosition.y;
}

}  // namespace Kit::UI
