#pragma once
// The rectangle of a UI object inside its parent's rectangle, as a component on the scene object.
//
// Layout values (anchors and pivot in the parent's normalized rectangle, anchored position and
// size delta in pixels) place the pivot; the object's Transform adds its local rotation, scale
// and z. The x and y of Transform::localPosition are not used on UI objects: the pivot position
// comes from the anchors.
//
// Coordinates are screen pixels from the bottom left. The rectangle of an object with a root
// Canvas is the whole screen; an object whose parent has no RectTransform (and no Canvas of its
// own) measures its anchors against a zero-sized parent at the screen origin.
//
//   size          = parentSize * (anchorMax - anchorMin) + sizeDelta
//   local rect    = (-pivot * size, size)
//   pivot in parent = parentRect.min + parentRect.size * lerp(anchorMin, anchorMax, pivot) + anchoredPosition

#include <array>

#include "engine/core/Component.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"

namespace eng {

class RectTransform final : public Component {
public:
    enum class Axis { Horizontal = 0, Vertical = 1 };

    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 anchoredPosition{0.0f, 0.0f};
    Vector2 sizeDelta{100.0f, 100.0f};

    void VisitFields(FieldVisitor& v) override;

    // The rectangle in this object's own space (around the pivot).
    Rect GetRect() const;
    Vector2 Size() const { return GetRect().Size(); }
    // Sets the size on one axis, keeping the anchors.
    void SetSizeWithCurrentAnchors(Axis axis, float size);

    // Edges relative to the anchors; setting one moves that edge only.
    Vector2 OffsetMin() const;
    Vector2 OffsetMax() const;
    void SetOffsetMin(Vector2 value);
    void SetOffsetMax(Vector2 value);

    // Stretches to the parent's rectangle with no offsets.
    void StretchToParent();

    // The RectTransform of the parent object, or null.
    RectTransform* ParentRect() const;
    // The pivot position in the parent's space.
    Vector2 LocalPivotPosition() const;
    // Local space to screen space through the parents (translation, rotation, scale).
    Matrix4x4 LocalToWorld() const;
    // Corners in screen space: bottom left, top left, top right, bottom right.
    std::array<Vector2, 4> WorldCorners() const;
    // The screen-space bounding box of the corners.
    Rect WorldRect() const;
    Vector2 WorldCenter() const;
    // Whether a screen point lies inside the (possibly rotated) rectangle; an edge-on or zero-sized
    // rectangle contains nothing.
    bool ContainsScreenPoint(Vector2 point) const;

private:
    bool IsScreenRoot() const;
    Vector2 ParentSize() const;
    // This rectangle, its pivot in the parent's space and (when asked) its local-to-screen matrix.
    void Resolve(Rect& rect, Vector2& pivotInParent, Matrix4x4* localToWorld) const;
};

}  // namespace eng
