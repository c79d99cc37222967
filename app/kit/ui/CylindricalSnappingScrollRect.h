#pragma once
// An endless carousel: the items form a ring, MaxElementsOnSide of them are shown on each side of
// the centre item, laid edge to edge and each scaled by ScaleCurve at its own centre
// (signed distance / ViewWidth). It needs at least MinimumElements = 2 * MaxElementsOnSide + 1
// children at Initialize; with fewer it logs an error, stays uninitialized, and only echoes index
// requests in its events.
//
// Positions: the snap point of the first item is 0, each next one adds that item's axis size; the
// gap that closes the ring (infiniteDistance) is half the last item plus half the first, and the
// ring's circumference (length) the last snap point plus that gap. CurrentPosition wraps into
// [-infiniteDistance / 2, last snap + infiniteDistance / 2]; distances, glides and drags go round
// the ring, so dragging past the last item continues with the first.
//
// Directions: horizontal puts later items to the right (left with ReverseOrder), vertical puts
// them below (above with ReverseOrder); a drag moves the items with the pointer.

#include <vector>

#include "app/kit/ui/SnappingScroll.h"
#include "engine/core/Ref.h"
#include "engine/math/AnimationCurve.h"

namespace Kit::UI {

class CylindricalSnappingScrollRect : public SnappingScroll {
public:
    static constexpr const char* kNoContent = "There is no content to cylindrically snap!";

    struct Element {
        eng::Ref<eng::RectTransform> Child;
        float SnapPoint = 0;
    };

    // A ring of items: indices are taken modulo the length, negative ones counted from the end
    // (-1 is the last item).
    class Elements {
    public:
        std::vector<Element> elements;

        int Length() const { return static_cast<int>(elements.size()); }
        bool Empty() const { return elements.empty(); }
        // The index brought into 0 .. Length - 1; 0 for an empty ring.
        int Loop(int index) const;
        // An empty ring has no items: throws std::out_of_range.
        Element& operator[](int index);
        const Element& operator[](int index) const;
    };

    bool ReverseOrder = false;
    // Refinement passes per item when laying out.
    int Precision = 7;
    // Scale by signed distance from the centre / ViewWidth; flat 1 until the scene data sets one.
    eng::AnimationCurve ScaleCurve = eng::AnimationCurve::Constant(-1, 1, 1);
    float ViewWidth = 1000;
    int MaxElementsOnSide = 3;

    void VisitFields(eng::FieldVisitor& v) override;

    int MinimumElements() const { return 2 * MaxElementsOnSide + 1; }
    float CurrentPosition() const { return currentPosition; }
    void SetCurrentPosition(float value);

    void SetCurrentIndex(int value) override;
    void Initialize(int defaultIndex) override;
    void SetIndex(int index) override;
    void SetIndexInstantly(int index) override;
    void OnBeginDrag(eng::PointerEventData& eventData) override;
    void OnEndDrag(eng::PointerEventData& eventData) override;
    void OnDrag(eng::PointerEventData& eventData) override;

    bool Initialized() const { return initialized; }
    const Elements& Items() const { return elements; }
    int CurrentVirtualIndex() const { return currentVirtualIndex; }
    float DestinationPosition() const { return destinationPosition; }
    float OffsetFromVirtualIndex() const { return offsetFromVirtualIndex; }
    float InfiniteDistance() const { return infiniteDistance; }
    float Length() const { return length; }

    // One frame's work without the frame: closest item, layout, glide (what Update does).
    void Tick();

protected:
    void Update() override;

private:
    // +1 or -1: the side later items go to.
    float ReverseMultiplier() const;
    // Whether positions run against the screen axis (horizontal without ReverseOrder, vertical with it).
    bool Mirrored() const;
    float RingLength() const;
    void FindClosest();
    void LayoutItems();
    void Glide();
    float ScaleAt(float x) const;
    void Place(Element& element, float x, float scale);

    int currentVirtualIndex = 0;
    float currentPosition = 0;
    float destinationPosition = 0;
    float offsetFromVirtualIndex = 0;
    bool currentlyDrag = false;
    bool initialized = false;
    Elements elements;
    float infiniteDistance = 0;
    float length = 0;
};

}  // namespace Kit::UI
