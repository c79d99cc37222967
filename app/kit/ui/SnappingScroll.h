#pragma once
// The base of the scroll views that always come to rest on one of their children: the fields and
// events they share, and the operations each view gives a meaning to. The base operations do
// nothing, except Next() and Previous(), which ask for the neighbouring index.
//
// Events: OnIndexChanged(index) when a new resting item is chosen (after a drag or SetIndex),
// OnIndexForced(index) after SetIndexInstantly, OnIndexMovedOver(index) while a drag passes from
// one closest item to another, OnPointsRecalculated(childCount) after the items are measured.
//
// Closest item: the item with the smallest distance to the content position, where the distance
// of the current item is multiplied by ChangeSensitivity; equal distances keep the lower index.
// With the default of 5 a drag leaves the current item once it is past a sixth of the gap to the
// next one (5d > gap - d), so 30 % of the way settles on the next item and 15 % stays.

#include "app/kit/ui/BaseUIElement.h"
#include "app/kit/ui/ScrollRectDirection.h"
#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "engine/ui/PointerEvents.h"

namespace eng {
class RectTransform;
}

namespace Kit::UI {

class SnappingScroll : public BaseUIElement,
                       public eng::IBeginDragHandler,
                       public eng::IDragHandler,
                       public eng::IEndDragHandler {
public:
    // The moving container whose children are the items.
    eng::Ref<eng::RectTransform> Content;
    Kit::UI::ScrollRectDirection ScrollRectDirection = Kit::UI::ScrollRectDirection::Horizontal;
    float ScrollSensitivity = 1;
    // Seconds: the time constant of the glide to the target.
    float Inertia = 0.05f;
    // Distance below which the glide stops.
    float Tollerance = 0.01f;
    float ChangeSensitivity = 5;
    bool InitializeAtStart = true;

    eng::Event<int> OnIndexChanged;
    eng::Event<int> OnIndexForced;
    eng::Event<int> OnIndexMovedOver;
    eng::Event<int> OnPointsRecalculated;

    void VisitFields(eng::FieldVisitor& v) override;

    virtual int CurrentIndex() const { return currentIndex; }
    virtual void SetCurrentIndex(int value) { currentIndex = value; }
    virtual void Initialize(int index);
    virtual void SetIndex(int index);
    virtual void SetIndexInstantly(int index);
    virtual void Next();
    virtual void Previous();
    void OnBeginDrag(eng::PointerEventData& eventData) override;
    void OnEndDrag(eng::PointerEventData& eventData) override;
    void OnDrag(eng::PointerEventData& eventData) override;

    bool IsHorizontal() const { return ScrollRectDirection == Kit::UI::ScrollRectDirection::Horizontal; }

protected:
    void Start() override;

    // The share of the remaining way a glide covers this frame: clamp01(frame time / Inertia).
    float GlideFactor() const;

    // The closest of `count` items by `distance(i)`, with the current item's distance weighted by
    // ChangeSensitivity; equal distances keep the lower index. -1 for no items.
    template <class Distance>
    int PickClosest(int count, int current, Distance distance) const {
        int best = -1;
        float bestDistance = 0;
        for (int i = 0; i < count; ++i) {
            float d = distance(i);
            if (i == current) d *= ChangeSensitivity;
            if (best < 0 || d < bestDistance) {
                best = i;
                bestDistance = d;
            }
        }
        return best;
    }

    int currentIndex = 0;
};

}  // namespace Kit::UI
