#include "engine/ui/RectTransform.h"

#include <cmath>

#include "engine/core/FieldVisitor.h"
#include "engine/core/Platform.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Canvas.h"

namespace eng {

void RectTransform::VisitFields(FieldVisitor& v) {
    v.Field(anchorMin, "anchorMin");
    v.Field(anchorMax, "anchorMax");
    v.Field(pivot, "pivot");
    v.Field(anchoredPosition, "anchoredPosition");
    v.Field(sizeDelta, "sizeDelta");
    Component::VisitFields(v);
}

bool RectTransform::IsScreenRoot() const {
    auto* canvas = GetComponent<Canvas>();
    return canvas && canvas->IsRootCanvas();
}

RectTransform* RectTransform::ParentRect() const {
    auto* parent = GetSceneObject().Parent();
    return parent ? parent->GetComponent<RectTransform>() : nullptr;
}

Vector2 RectTransform::ParentSize() const {
    auto* parent = ParentRect();
    return parent ? parent->GetRect().Size() : Vector2::Zero;
}

Rect RectTransform::GetRect() const {
    if (IsScreenRoot()) {
        Vector2 screen(static_cast<float>(Platform::ScreenWidth()), static_cast<float>(Platform::ScreenHeight()));
        return Rect(screen * -0.5f, screen);
    }
    Vector2 size = ParentSize() * (anchorMax - anchorMin) + sizeDelta;
    return Rect(-(pivot * size), size);
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
    int i = static_cast<int>(axis);
    sizeDelta[i] = size - ParentSize()[i] * (anchorMax[i] - anchorMin[i]);
}

Vector2 RectTransform::OffsetMin() const { return anchoredPosition - sizeDelta * pivot; }
Vector2 RectTransform::OffsetMax() const { return anchoredPosition + sizeDelta * (Vector2::One - pivot); }

void RectTransform::SetOffsetMin(Vector2 value) {
    Vector2 offset = value - OffsetMin();
    sizeDelta -= offset;
    anchoredPosition += offset * (Vector2::One - pivot);
}

void RectTransform::SetOffsetMax(Vector2 value) {
    Vector2 offset = value - OffsetMax();
    sizeDelta += offset;
    anchoredPosition += offset * pivot;
}

void RectTransform::StretchToParent() {
    anchorMin = Vector2::Zero;
    anchorMax = Vector2::One;
    anchoredPosition = Vector2::Zero;
    sizeDelta = Vector2::Zero;
}

Vector2 RectTransform::LocalPivotPosition() const {
    if (IsScreenRoot()) {
        return Vector2(static_cast<float>(Platform::ScreenWidth()), static_cast<float>(Platform::ScreenHeight())) * 0.5f;
    }
    Rect parent = ParentRect() ? ParentRect()->GetRect() : Rect::Zero;
    Vector2 anchor = anchorMin + (anchorMax - anchorMin) * pivot;
    return parent.Min() + parent.Size() * anchor + anchoredPosition;
}

Matrix4x4 RectTransform::LocalToWorld() const {
    const Transform& t = GetSceneObject().GetTransform();
    Vector2 p = LocalPivotPosition();
    Matrix4x4 local = Matrix4x4::TRS(Vector3(p.x, p.y, t.localPosition.z), t.localRotation, t.localScale);
    if (IsScreenRoot()) return local;
    auto* parent = ParentRect();
    return parent ? parent->LocalToWorld() * local : local;
}

std::array<Vector2, 4> RectTransform::WorldCorners() const {
    Rect r = GetRect();
    Matrix4x4 m = LocalToWorld();
    auto at = [&](float x, float y) {
        Vector3 w = m.MultiplyPoint3x4(Vector3(x, y, 0));
        return Vector2(w.x, w.y);
    };
    return {at(r.XMin(), r.YMin()), at(r.XMin(), r.YMax()), at(r.XMax(), r.YMax()), at(r.XMax(), r.YMin())};
}

Rect RectTransform::WorldRect() const {
    auto c = WorldCorners();
    Vector2 lo = c[0], hi = c[0];
    for (auto& p : c) {
        lo = Vector2::Min(lo, p);
        hi = Vector2::Max(hi, p);
    }
    return Rect::MinMaxRect(lo.x, lo.y, hi.x, hi.y);
}

Vector2 RectTransform::WorldCenter() const {
    auto c = WorldCorners();
    return (c[0] + c[2]) * 0.5f;
}

bool RectTransform::ContainsScreenPoint(Vector2 point) const {
    // Inside a convex quad: the point is on the same side of all four edges. The minimum edges
    // count as inside, the maximum ones do not, as for Rect.
    auto c = WorldCorners();
    float area = Vector2::Cross(c[1] - c[0], c[3] - c[0]);
    if (std::abs(area) < 1e-12f) return false;
    Rect local = GetRect();
    Matrix4x4 inverse = LocalToWorld().Inverse();
    Vector3 l = inverse.MultiplyPoint3x4(Vector3(point.x, point.y, 0));
    return local.Contains(Vector2(l.x, l.y));
}

}  // namespace eng
