/*
 * Moves a strip of items so that one of them rests at its snap point. Initialize measures the
 * points, the index setters and OnEndDrag pick a destination from them, and Update glides the
 * content there. While currentlyDrag is set, OnDrag moves the content instead and the glide
 * pauses. SnapPoints runs parallel to Content's children, so it must be measured again when they
 * change.
 */
#include "app/kit/ui/SnappingScrollRect.h"

#include <algorithm>
#include <cmath>

#include "app/kit/ui/RectTransformExtensions.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/RectTransform.h"

namespace Kit::UI {

void SnappingScrollRect::VisitFields(eng::FieldVisitor& v) {
    v.Field(Clamp, "Clamp");
    v.Field(SnapPoints, "SnapPoints");
    SnappingScroll::VisitFields(v);
}

void SnappingScrollRect::SetCurrentIndex(int value) {
    if (InRange(value)) currentIndex = value;
}

void SnappingScrollRect::Initialize(int index) {
    RebuildAllChildren();
    // Measuring has to come before the index is set, because an index is accepted only if it has a
    // snap point.
    WaitOneFrame([this, index] {
        RecalculateSnapPoints();
        SetIndexInstantly(index);
    });
}

void SnappingScrollRect::RecalculateSnapPoints() {
    SnapPoints.clear();
    if (!Content) {
        eng::Log::Error("[UI] {} has no content to snap to", GetSceneObject().Name());
        // Listeners still hear a count of 0, so they can drop what they built for earlier items.
        OnPointsRecalculated.Invoke(0);
        return;
    }
    const eng::SceneObject& content = Content->GetSceneObject();
    eng::Vector2 contentSize = Content->Size();
    SnapPoints.reserve(content.ChildCount());
    for (size_t i = 0; i < content.ChildCount(); ++i) {
        auto* child = content.Child(i).GetComponent<eng::RectTransform>();
        // A child without a rectangle counts as placed at 0 instead of being skipped, which keeps
        // snap point i belonging to child i.
        eng::Vector2 position = child ? child->anchoredPosition : eng::Vector2(0, 0);
        // With a content width of 600, children at x 100 and 300 give 200 and 0. With a height of
        // 600, a child at y -100 gives -300 + 100 = -200.
        SnapPoints.push_back(IsHorizontal() ? contentSize.x * 0.5f - position.x : -0.5f * contentSize.y - position.y);
    }
    OnPointsRecalculated.Invoke(static_cast<int>(SnapPoints.size()));
}

void SnappingScrollRect::SetIndex(int index) {
    SetCurrentIndex(index);
    // An index outside the items keeps the destination (the index was not accepted either).
    if (InRange(index)) destinationPosition = SnapPoints[static_cast<size_t>(index)];
    // Raised for a refused index too, carrying the index that was kept.
    OnIndexChanged.Invoke(CurrentIndex());
}

void SnappingScrollRect::SetIndexInstantly(int index) {
    SetCurrentIndex(index);
    if (InRange(index)) destinationPosition = SnapPoints[static_cast<size_t>(index)];
    // Runs even when the index was refused, so the content then jumps to the destination it
    // already had.
    SetContentPosition(destinationPosition);
    OnIndexForced.Invoke(CurrentIndex());
}

float SnappingScrollRect::ContentPosition() const {
    return Content ? RectTransformExtensions::GetElementPosition(*Content, ScrollRectDirection) : 0.0f;
}

void SnappingScrollRect::SetContentPosition(float position) {
    if (!Content) return;
    if (IsHorizontal()) Content->anchoredPosition.x = position;
    else Content->anchoredPosition.y = position;
}

int SnappingScrollRect::ClosestIndex() const {
    if (SnapPoints.empty()) return -1;
    // Measured from within the items' span: pulled past an end, the end item is the closest (the
    // favoured current item would otherwise lose to its neighbour once pulled a little way out).
    float lo = std::min(SnapPoints.front(), SnapPoints.back());
    float hi = std::max(SnapPoints.front(), SnapPoints.back());
    // With points 200, 0, -200, current item 0 and the content pulled to 260, the unclamped
    // distances would be 60 * 5 = 300 against 260 and item 1 would win. Held at 200 they are 0
    // against 200, and item 0 stays.
    float position = std::clamp(ContentPosition(), lo, hi);
    return PickClosest(static_cast<int>(SnapPoints.size()), currentIndex, [&](int i) {
        return std::abs(SnapPoints[static_cast<size_t>(i)] - position);
    });
}

void SnappingScrollRect::Update() {
    if (!Content) return;
    if (!currentlyDrag) {
        float p = ContentPosition();
        // From 0 towards 200 with a factor of 0.2, the position goes to 40, then 72. Within
        // Tollerance it stays where it is and is not set to the exact point.
        if (std::abs(p - destinationPosition) >= Tollerance) SetContentPosition(p + (destinationPosition - p) * GlideFactor());
    }
    if (Clamp && !SnapPoints.empty()) {
        // Horizontal snap points fall as the index grows, vertical ones rise: order the bounds.
        float lo = std::min(SnapPoints.front(), SnapPoints.back());
        float hi = std::max(SnapPoints.front(), SnapPoints.back());
        float p = std::clamp(ContentPosition(), lo, hi);
        // Outside the drag test above, so the bounds hold during a drag as well.
        RectTransformExtensions::SetElementPosition(*Content, ScrollRectDirection, p);
    }
}

void SnappingScrollRect::OnBeginDrag(eng::PointerEventData&) { currentlyDrag = true; }

void SnappingScrollRect::OnDrag(eng::PointerEventData& eventData) {
    if (!Content) return;
    float delta = (IsHorizontal() ? eventData.delta.x : eventData.delta.y) * ScrollSensitivity;
    eng::Vector3 scale = Content->GetSceneObject().GetTransform().LossyScale();
    float axisScale = IsHorizontal() ? scale.x : scale.y;
    // A content scaled flat cannot be dragged.
    if (axisScale == 0) return;
    // Dividing by the scale turns the pointer's movement into content units: a delta of 30 at
    // scale 0.5 moves the content by 60.
    SetContentPosition(ContentPosition() + delta / axisScale);
    int closest = ClosestIndex();
    if (closest < 0) return;
    // Only currentVirtualIndex follows the drag. currentIndex keeps the resting item until the
    // drag ends, so that item keeps its weighting in ClosestIndex.
    if (closest != currentVirtualIndex) OnIndexMovedOver.Invoke(closest);
    currentVirtualIndex = closest;
}

void SnappingScrollRect::OnEndDrag(eng::PointerEventData&) {
    currentlyDrag = false;
    int closest = ClosestIndex();
    if (closest < 0) return;  // nothing measured: nothing to rest on
    currentIndex = closest;
    // Raised even when the strip settles back on the item it left. The destination is read
    // afterwards from currentIndex, so an index set by a handler is the one that counts.
    OnIndexChanged.Invoke(currentIndex);
    destinationPosition = SnapPoints[static_cast<size_t>(currentIndex)];
}

}  // namespace Kit::UI
