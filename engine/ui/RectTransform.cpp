/*
 * Works out UI rectangles from their layout values at each call; no result is stored here. Resolve
 * does the work: it climbs to the topmost rectangle that matters, then comes back down, each
 * rectangle serving as the parent of the next. The size, position, matrix and hit-test queries all
 * run it and keep the outputs they need, so a changed anchor or size shows at the next call.
 */
#include "engine/ui/RectTransform.h"

#include <cmath>
#include <iterator>
#include <vector>

#include "engine/core/FieldVisitor.h"
#include "engine/core/Platform.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/ComponentTypeCache.h"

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
    auto* canvas = ComponentTypeCache<Canvas>::Find(GetSceneObject());
    return canvas && canvas->IsRootCanvas();
}

RectTransform* RectTransform::ParentRect() const {
    auto* parent = GetSceneObject().Parent();
    return parent ? ComponentTypeCache<RectTransform>::Find(*parent) : nullptr;
}

void RectTransform::Resolve(Rect& rect, Vector2& pivotInParent, Matrix4x4* localToWorld) const {
    // The chain from this rectangle up to the first one that is measured against the screen (a
    // root canvas) or against nothing (no rectangle above), resolved from the top down in one pass.
    const RectTransform* chain[64];
    size_t depth = 0;
    std::vector<const RectTransform*> deep;  // only for unusually deep trees
    for (const RectTransform* r = this; r;) {
        // The first 64 levels stay on the stack, so ordinary trees need no heap allocation; `at`
        // hides the split between the two stores.
        if (depth < std::size(chain)) chain[depth] = r;
        else deep.push_back(r);
        ++depth;
        if (r->IsScreenRoot()) break;
        r = r->ParentRect();
    }
    auto at = [&](size_t i) { return i < std::size(chain) ? chain[i] : deep[i - std::size(chain)]; };

    Rect parent = Rect::Zero;
    Matrix4x4 world = Matrix4x4::Identity;
    // Runs from the top of the chain to index 0, which is this rectangle, so the outputs left
    // after the last turn are its own.
    for (size_t i = depth; i-- > 0;) {
        const RectTransform& r = *at(i);
        Vector2 size, pivotPosition;
        if (i == depth - 1 && r.IsScreenRoot()) {
            size = Vector2(static_cast<float>(Platform::ScreenWidth()), static_cast<float>(Platform::ScreenHeight()));
            // A root's local origin is the screen's centre: a 1080 by 1920 screen gives a
            // rectangle from (-540, -960) with its pivot at (540, 960). Its own anchors, pivot and
            // sizeDelta are not used.
            rect = Rect(size * -0.5f, size);
            pivotPosition = size * 0.5f;
        } else {
            // On one axis, a parent from -100 to 100, anchors 0 and 1, pivot 0.5 and sizeDelta -20
            // give size 180, a rectangle from -90 to 90 and a pivot position of 0.
            size = parent.Size() * (r.anchorMax - r.anchorMin) + r.sizeDelta;
            rect = Rect(-(r.pivot * size), size);
            Vector2 anchor = r.anchorMin + (r.anchorMax - r.anchorMin) * r.pivot;
            pivotPosition = parent.Min() + parent.Size() * anchor + r.anchoredPosition;
        }
        if (localToWorld) {
            const Transform& t = r.GetSceneObject().GetTransform();
            // The parent's matrix stands on the left, so a point passes through its own scale,
            // rotation and translation before those of its parents.
            world = world * Matrix4x4::TRS(Vector3(pivotPosition.x, pivotPosition.y, t.localPosition.z),
                                           t.localRotation, t.localScale);
        }
        pivotInParent = pivotPosition;
        parent = rect;
    }
    if (localToWorld) *localToWorld = world;
}

Vector2 RectTransform::ParentSize() const {
    auto* parent = ParentRect();
    return parent && !IsScreenRoot() ? parent->GetRect().Size() : Vector2::Zero;
}

Rect RectTransform::GetRect() const {
    Rect rect;
    Vector2 pivotPosition;
    Resolve(rect, pivotPosition, nullptr);
    return rect;
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
    int i = static_cast<int>(axis);
    // The size formula solved for sizeDelta: a parent of 400 with anchors 0.25 and 0.75 already
    // gives 200, so a size of 150 needs -50.
    sizeDelta[i] = size - ParentSize()[i] * (anchorMax[i] - anchorMin[i]);
}

Vector2 RectTransform::OffsetMin() const { return anchoredPosition - sizeDelta * pivot; }
Vector2 RectTransform::OffsetMax() const { return anchoredPosition + sizeDelta * (Vector2::One - pivot); }

// The pivot shift keeps the opposite edge still: with pivot 0.5, sizeDelta 100 and position 0,
// moving the minimum from -50 to -30 gives sizeDelta 80 and position 10, and the maximum stays at
// 50.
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
    Rect rect;
    Vector2 pivotPosition;
    Resolve(rect, pivotPosition, nullptr);
    return pivotPosition;
}

Matrix4x4 RectTransform::LocalToWorld() const {
    Rect rect;
    Vector2 pivotPosition;
    Matrix4x4 m;
    Resolve(rect, pivotPosition, &m);
    return m;
}

std::array<Vector2, 4> RectTransform::WorldCorners() const {
    Rect r;
    Vector2 pivotPosition;
    Matrix4x4 m;
    Resolve(r, pivotPosition, &m);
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
    // The midpoint of two opposite corners is the centre under rotation too, wherever the pivot
    // is.
    return (c[0] + c[2]) * 0.5f;
}

bool RectTransform::ContainsScreenPoint(Vector2 point) const {
    // Back into local space and test there: the minimum edges count as inside, the maximum ones do
    // not, as for Rect. A rectangle scaled flat or turned edge-on contains nothing.
    Rect local;
    Vector2 pivotPosition;
    Matrix4x4 m;
    Resolve(local, pivotPosition, &m);
    // Only the rectangle's plane is inverted: a flat depth scale (markers are shown at (1, 1, 0))
    // makes the whole matrix singular, yet the rectangle is still drawn on the screen.
    Vector3 ex = m.MultiplyVector(Vector3(1, 0, 0));
    Vector3 ey = m.MultiplyVector(Vector3(0, 1, 0));
    const float determinant = ex.x * ey.y - ex.y * ey.x;
    if (std::abs(determinant) < 1e-12f) return false;
    Vector3 origin = m.MultiplyPoint3x4(Vector3(0, 0, 0));
    const float dx = point.x - origin.x, dy = point.y - origin.y;
    // Solves d = l.x * ex + l.y * ey for l. With a scale of 2 and no rotation the determinant is
    // 4, and d = (10, 6) gives l = (5, 3).
    const Vector2 l{(ey.y * dx - ey.x * dy) / determinant, (ex.x * dy - ex.y * dx) / determinant};
    return local.Contains(l);
}

}  // namespace eng
