#pragma once
// A strip of items whose content glides to the nearest item after a drag.
//
// Snap points (the content position that centres each child), measured one frame after
// Initialize (until then there are none): horizontal, Content width / 2 - child anchored x;
// vertical, -Content height / 2 - child anchored y. So the content is expected to sit with its
// pivot at the view's centre and its children placed from its left (or top) edge.
//
// Every frame, unless dragging, the content's axis position p moves by (destination - p) *
// clamp01(dt / Inertia) while it is at least Tollerance away; with Clamp it is then held between
// the first and last snap points, and the other axis at 0.
//
// The closest item is measured from the content position held within the first and last snap
// points, so a strip pulled past an end settles on that end.
//
// CurrentIndex accepts only indices of measured items. An index outside them (Next() on the last
// item, Previous() on the first) keeps both the index and the destination: the strip stays put.

#include <vector>

#include "app/kit/ui/SnappingScroll.h"

namespace Kit::UI {

class SnappingScrollRect : public SnappingScroll {
public:
    // Keeps the content between the first and the last item.
    bool Clamp = false;
    std::vector<float> SnapPoints;

    void VisitFields(eng::FieldVisitor& v) override;

    void SetCurrentIndex(int value) override;
    void Initialize(int index) override;
    void SetIndex(int index) override;
    void SetIndexInstantly(int index) override;
    void OnBeginDrag(eng::PointerEventData& eventData) override;
    void OnEndDrag(eng::PointerEventData& eventData) override;
    void OnDrag(eng::PointerEventData& eventData) override;

    // Measures the snap points of Content's children now, then raises OnPointsRecalculated.
    void RecalculateSnapPoints();
    // The closest item to the content's position now (-1 with no snap points).
    int ClosestIndex() const;

    int CurrentVirtualIndex() const { return currentVirtualIndex; }
    float DestinationPosition() const { return destinationPosition; }
    bool CurrentlyDrag() const { return currentlyDrag; }

protected:
    void Update() override;

private:
    float ContentPosition() const;
    void SetContentPosition(float position);
    bool InRange(int index) const { return index >= 0 && index < static_cast<int>(SnapPoints.size()); }

    int currentVirtualIndex = 0;
    float destinationPosition = 0;
    bool currentlyDrag = false;
};

}  // namespace Kit::UI
