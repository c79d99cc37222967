/*
 * Runs a ring-shaped carousel around one scroll position. Initialize sizes the items and gives
 * each a snap point, and until it succeeds the other methods do nothing or just raise their
 * events. Index requests and the end of a drag set a destination, drags move the position
 * directly, and each tick finds the closest item, lays out its neighbours and glides towards the
 * destination. Position changes go through SetCurrentPosition, which keeps them on the ring.
 */
#include "app/kit/ui/CylindricalSnappingScrollRect.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "app/kit/ui/RectTransformExtensions.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/RectTransform.h"

namespace Kit::UI {

int CylindricalSnappingScrollRect::Elements::Loop(int index) const {
    int n = Length();
    if (n == 0) return 0;
    // The remainder keeps the sign of `index`: with 5 items, 7 gives 2, while -1 gives -1 and
    // needs the added 5 to become 4.
    int r = index % n;
    return r < 0 ? r + n : r;
}

CylindricalSnappingScrollRect::Element& CylindricalSnappingScrollRect::Elements::operator[](int index) {
    if (elements.empty()) throw std::out_of_range("an empty ring of items has no item " + std::to_string(index));
    return elements[static_cast<size_t>(Loop(index))];
}

const CylindricalSnappingScrollRect::Element& CylindricalSnappingScrollRect::Elements::operator[](int index) const {
    return const_cast<Elements&>(*this)[index];
}

void CylindricalSnappingScrollRect::VisitFields(eng::FieldVisitor& v) {
    v.Field(ReverseOrder, "ReverseOrder");
    v.Field(Precision, "Precision");
    v.Field(ViewWidth, "ViewWidth");
    v.Field(MaxElementsOnSide, "MaxElementsOnSide");
    SnappingScroll::VisitFields(v);
}

float CylindricalSnappingScrollRect::ReverseMultiplier() const { return Mirrored() ? -1.0f : 1.0f; }

bool CylindricalSnappingScrollRect::Mirrored() const { return IsHorizontal() ? !ReverseOrder : ReverseOrder; }

// Three items of size 100 have snap points 0, 100 and 200 and a closing gap of 100, so the ring is
// 300 long.
float CylindricalSnappingScrollRect::RingLength() const {
    return elements.Empty() ? 0.0f : std::abs(elements.elements.back().SnapPoint + infiniteDistance);
}

void CylindricalSnappingScrollRect::SetCurrentPosition(float value) {
    currentPosition = value;
    if (elements.Empty()) return;
    float last = elements.elements.back().SnapPoint;
    // With that ring of 300 the range is -50 to 250: 260 becomes -40, and -60 becomes 240. One
    // turn is corrected per call, so a value must not be further out than that.
    if (currentPosition > last + infiniteDistance / 2) currentPosition -= length;
    if (currentPosition < -infiniteDistance / 2) currentPosition += length;
}

// Stores the index without moving anything; the callers set the destination themselves.
void CylindricalSnappingScrollRect::SetCurrentIndex(int value) {
    // No items, no index: the modulo would divide by zero.
    if (elements.Empty()) return;
    currentIndex = elements.Loop(value);
}

void CylindricalSnappingScrollRect::Initialize(int defaultIndex) {
    // Reset first, so that each early return below leaves an empty, uninitialized ring.
    initialized = false;
    elements.elements.clear();
    int count = Content ? static_cast<int>(Content->GetSceneObject().ChildCount()) : 0;
    if (count == 0) {
        eng::Log::Error(kNoContent);
        return;
    }
    if (count < MinimumElements()) {
        eng::Log::Error("There is not enough content to cylindrically snap! Provided: {} Required: {}", count,
                        MinimumElements());
        return;
    }
    const eng::SceneObject& content = Content->GetSceneObject();
    float cross = RectTransformExtensions::GetElementHeight(*Content, ScrollRectDirection);
    // Collected apart from `elements`, so an item without a rectangle cannot leave a half-filled
    // ring behind.
    std::vector<Element> built;
    built.reserve(static_cast<size_t>(count));
    float snap = 0;
    for (int i = 0; i < count; ++i) {
        auto* child = content.Child(static_cast<size_t>(i)).GetComponent<eng::RectTransform>();
        if (!child) {
            eng::Log::Error("[UI] {}: item {} of the carousel has no rectangle", GetSceneObject().Name(), i);
            return;
        }
        // Fill the content across the axis, keeping the item's aspect ratio.
        float axisSize = RectTransformExtensions::GetElementWidth(*child, ScrollRectDirection);
        float crossSize = RectTransformExtensions::GetElementHeight(*child, ScrollRectDirection);
        // An item of 200 x 100 in a content 300 across becomes 600 x 300. An item without cross
        // size keeps its axis size, which avoids dividing by zero.
        if (crossSize > 0) axisSize *= cross / crossSize;
        child->anchorMin = child->anchorMax = eng::Vector2(0.5f, 0.5f);
        child->sizeDelta = IsHorizontal() ? eng::Vector2(axisSize, cross) : eng::Vector2(cross, axisSize);
        if (i > 0) snap += axisSize;
        built.push_back({eng::Ref<eng::RectTransform>(child), snap});
    }
    elements.elements = std::move(built);
    float first = RectTransformExtensions::GetElementWidth(*elements.elements.front().Child, ScrollRectDirection);
    float last = RectTransformExtensions::GetElementWidth(*elements.elements.back().Child, ScrollRectDirection);
    infiniteDistance = last / 2 + first / 2;
    // RingLength reads the last snap point and infiniteDistance, so both must be set by now.
    length = RingLength();
    // Must come before SetIndexInstantly, which would otherwise just raise its event. Listeners of
    // OnPointsRecalculated run before the starting index is set.
    initialized = true;
    OnPointsRecalculated.Invoke(count);
    SetIndexInstantly(defaultIndex);
}

// Changes the destination and leaves the position to Glide. The event carries the looped index, or
// the index as given while there is no ring.
void CylindricalSnappingScrollRect::SetIndex(int index) {
    if (!initialized) {
        OnIndexChanged.Invoke(index);
        return;
    }
    SetCurrentIndex(index);
    destinationPosition = elements[currentIndex].SnapPoint;
    OnIndexChanged.Invoke(currentIndex);
}

void CylindricalSnappingScrollRect::SetIndexInstantly(int index) {
    if (!initialized) {
        OnIndexForced.Invoke(index);
        return;
    }
    SetCurrentIndex(index);
    destinationPosition = elements[currentIndex].SnapPoint;
    // Position and destination are now equal, so Glide has no distance left to cover.
    SetCurrentPosition(destinationPosition);
    OnIndexForced.Invoke(currentIndex);
}

void CylindricalSnappingScrollRect::Update() { Tick(); }

void CylindricalSnappingScrollRect::Tick() {
    if (!initialized || elements.Empty()) return;
    // Must precede LayoutItems, which builds outwards from the closest item and its offset. Glide
    // comes last, so its step is laid out in the next tick.
    FindClosest();
    LayoutItems();
    if (!currentlyDrag) Glide();
}

void CylindricalSnappingScrollRect::FindClosest() {
    float ring = RingLength();
    float position = currentPosition;
    int closest = PickClosest(elements.Length(), currentIndex, [&](int i) {
        float snap = elements.elements[static_cast<size_t>(i)].SnapPoint;
        float direct = std::abs(position - snap);
        float around = std::abs(position - (snap - ring));
        // With a ring of 300, position 240 and snap point 0, `direct` is 240 and `around` 540,
        // which folds to |540 - 600| = 60, the true distance over the seam.
        if (around > ring) around = std::abs(around - 2 * ring);
        return std::min(direct, around);
    });
    // Listeners run before the field is updated, so CurrentVirtualIndex() still gives them the
    // previous item.
    if (closest != currentVirtualIndex) OnIndexMovedOver.Invoke(closest);
    currentVirtualIndex = closest;
    float lastSnap = elements.elements.back().SnapPoint;
    float offset = position - elements[currentVirtualIndex].SnapPoint;
    // Takes the offset over the seam as well: position 240 with the item at 0 and the last snap
    // point at 200 gives 240 - 300 = -60.
    if (offset > lastSnap) offset -= ring;
    else if (offset < -lastSnap) offset += ring;
    offsetFromVirtualIndex = Mirrored() ? -offset : offset;
}

float CylindricalSnappingScrollRect::ScaleAt(float x) const {
    // A ViewWidth of 0 gives every item the curve's value at 0 instead of dividing by zero.
    return ScaleCurve.Evaluate(ViewWidth != 0 ? x / ViewWidth : 0.0f);
}

void CylindricalSnappingScrollRect::Place(Element& element, float x, float scale) {
    RectTransformExtensions::SetElementPosition(*element.Child, ScrollRectDirection, x);
    element.Child->GetSceneObject().GetTransform().localScale = eng::Vector3(scale, scale, scale);
}

void CylindricalSnappingScrollRect::LayoutItems() {
    // Hides everything first; items further than `side` from the centre are not placed below and
    // stay at zero scale.
    for (auto& element : elements.elements)
        if (auto* child = element.Child.Get()) child->GetSceneObject().GetTransform().localScale = eng::Vector3::Zero;
    const float m = ReverseMultiplier();
    // Initialize required 2 * MaxElementsOnSide + 1 items, so the two loops meet no item twice
    // unless the field is raised later.
    const int side = std::max(MaxElementsOnSide, 0);
    const int v = currentVirtualIndex;
    auto axisSizeOf = [&](Element& element) {
        return RectTransformExtensions::GetElementWidth(*element.Child, ScrollRectDirection);
    };

    // The centre item and those before it, each edge to edge with the last.
    float edge = 0;
    float centreScale = 0;
    for (int k = 0; k <= side; ++k) {
        Element& element = elements[v - k];
        // A skipped item takes no room: the next one starts at the same edge.
        if (!element.Child) continue;
        float size = axisSizeOf(element);
        float x = edge, extent = 0, scale = 0;
        // Scale depends on the item's centre, and the centre on half the scaled size, so each pass
        // refines the last. For a centre item of size 100, scale 1, offset 0 and m = -1, the first
        // pass gives x = -50 and edge = 50, and the second x = 0.
        for (int pass = 0; pass < Precision; ++pass) {
            scale = ScaleAt(x);
            extent = scale * size;
            x = edge + extent / 2 * m;
            Place(element, x, scale);
            // The centre item converges on its offset from its snap point.
            if (k == 0) edge = offsetFromVirtualIndex - extent / 2 * m;
        }
        if (k == 0) centreScale = scale;
        edge += extent * m;
    }

    // The items after it, on the other side.
    Element& centre = elements[v];
    // Starts at the centre item's opposite edge: size 100, scale 1, offset 0 and m = -1 give 50,
    // so an equal next item is centred at 100.
    edge = offsetFromVirtualIndex - (centre.Child ? axisSizeOf(centre) * centreScale : 0.0f) / 2 * m;
    for (int k = 1; k <= side; ++k) {
        Element& element = elements[v + k];
        if (!element.Child) continue;
        float size = axisSizeOf(element);
        float x = edge, extent = 0;
        for (int pass = 0; pass < Precision; ++pass) {
            float scale = ScaleAt(x);
            extent = scale * size;
            x = edge - extent / 2 * m;
            Place(element, x, scale);
        }
        edge -= extent * m;
    }
}

void CylindricalSnappingScrollRect::Glide() {
    float delta = destinationPosition - currentPosition;
    // Near enough counts as arrived, and the negated test also stops on a NaN distance.
    if (!(std::abs(delta) > Tollerance)) return;
    // The short way round the ring when that is shorter than the direct way.
    if (length > 0 && std::abs(delta) > length / 2) delta -= std::copysign(length, delta);
    // On a ring of 300, going from 200 to 0 turns delta -200 into +100; the position climbs past
    // 250 and is wrapped to the negative side on its way to 0.
    SetCurrentPosition(currentPosition + delta * GlideFactor());
}

void CylindricalSnappingScrollRect::OnBeginDrag(eng::PointerEventData&) {
    if (initialized) currentlyDrag = true;
}

void CylindricalSnappingScrollRect::OnDrag(eng::PointerEventData& eventData) {
    if (!initialized) return;
    float delta = (IsHorizontal() ? eventData.delta.x : eventData.delta.y) * ScrollSensitivity;
    // In a horizontal list without ReverseOrder, a drag to the right lowers the position, so
    // earlier items come in from the left.
    SetCurrentPosition(currentPosition + (Mirrored() ? -delta : delta));
}

void CylindricalSnappingScrollRect::OnEndDrag(eng::PointerEventData&) {
    if (!initialized) return;
    currentlyDrag = false;
    // The drag may have moved since the last frame looked for the closest item.
    FindClosest();
    SetCurrentIndex(currentVirtualIndex);
    destinationPosition = elements[currentIndex].SnapPoint;
    // Raised after every drag, even when it ends on the item it began with.
    OnIndexChanged.Invoke(currentIndex);
}

}  // namespace Kit::UI
