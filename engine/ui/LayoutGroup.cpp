/*
 * Works out how much room a row or column asks for and places its children, one axis per call.
 * Size requests recurse: a child whose LayoutElement sets no size is asked through its own group,
 * which totals its children in turn. SetLayout reads the group's own size and writes to the
 * children's rectangles, so an outer group has to be laid out before the groups inside it.
 * Disabled elements and groups count as absent.
 */
#include "engine/ui/LayoutGroup.h"

#include <algorithm>

#include "engine/core/FieldVisitor.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/ComponentTypeCache.h"
#include "engine/ui/LayoutElement.h"

namespace eng {

namespace {
const LayoutElement* ElementOf(const RectTransform& rect) {
    auto* e = ComponentTypeCache<LayoutElement>::Find(rect.GetSceneObject());
    return e && e->IsEnabled() ? e : nullptr;
}
const HorizontalOrVerticalLayoutGroup* GroupOf(const RectTransform& rect) {
    auto* g = ComponentTypeCache<HorizontalOrVerticalLayoutGroup>::Find(rect.GetSceneObject());
    return g && g->IsEnabled() ? g : nullptr;
}

// The sizes a rectangle asks for, from its layout element and layout group (either may be null).
float LayoutMinSize(const LayoutElement* e, const HorizontalOrVerticalLayoutGroup* g, int axis) {
    if (e) {
        float m = axis == 0 ? e->minWidth : e->minHeight;
        // Zero is a real request and ends the search here; only a negative value falls through to
        // the group.
        if (m >= 0) return m;
    }
    if (g) return g->MinSize(axis);
    return 0;
}

float LayoutPreferredSize(const RectTransform& rect, const LayoutElement* e, const HorizontalOrVerticalLayoutGroup* g,
                          int axis) {
    // The minimum is a floor under the preferred size, wherever that comes from: preferred 50 with
    // minimum 80 gives 80.
    float minimum = LayoutMinSize(e, g, axis);
    if (e) {
        float p = axis == 0 ? e->preferredWidth : e->preferredHeight;
        if (p >= 0) return std::max(p, minimum);
    }
    if (g) return std::max(g->PreferredSize(axis), minimum);
    // With no request at all the current size stands in, so a size written by one layout becomes
    // the preference at the next.
    return std::max(rect.Size()[axis], minimum);
}

float LayoutFlexibleSize(const LayoutElement* e, int axis) {
    if (e) {
        float f = axis == 0 ? e->flexibleWidth : e->flexibleHeight;
        if (f >= 0) return f;
    }
    return 0;
}
}  // namespace

// A child taking part in the layout, with the components its sizes come from.
struct HorizontalOrVerticalLayoutGroup::Child {
    RectTransform* rect;
    const LayoutElement* element;
    const HorizontalOrVerticalLayoutGroup* group;

    float Min(int axis) const { return LayoutMinSize(element, group, axis); }
    float Preferred(int axis) const { return LayoutPreferredSize(*rect, element, group, axis); }
    float Flexible(int axis) const { return LayoutFlexibleSize(element, axis); }
};

void RectOffset::VisitFields(FieldVisitor& v) {
    v.Field(left, "left");
    v.Field(right, "right");
    v.Field(top, "top");
    v.Field(bottom, "bottom");
}

void HorizontalOrVerticalLayoutGroup::VisitFields(FieldVisitor& v) {
    v.Record(padding, "padding");
    v.Field(spacing, "spacing");
    v.Field(childAlignment, "childAlignment");
    v.Field(childControlWidth, "childControlWidth");
    v.Field(childControlHeight, "childControlHeight");
    v.Field(childForceExpandWidth, "childForceExpandWidth");
    v.Field(childForceExpandHeight, "childForceExpandHeight");
    Component::VisitFields(v);
}

float HorizontalOrVerticalLayoutGroup::MinSizeOf(const RectTransform& rect, int axis) {
    return LayoutMinSize(ElementOf(rect), GroupOf(rect), axis);
}

float HorizontalOrVerticalLayoutGroup::PreferredSizeOf(const RectTransform& rect, int axis) {
    return LayoutPreferredSize(rect, ElementOf(rect), GroupOf(rect), axis);
}

float HorizontalOrVerticalLayoutGroup::FlexibleSizeOf(const RectTransform& rect, int axis) {
    return LayoutFlexibleSize(ElementOf(rect), axis);
}

std::vector<HorizontalOrVerticalLayoutGroup::Child> HorizontalOrVerticalLayoutGroup::LayoutChildren() const {
    std::vector<Child> out;
    auto& self = GetSceneObject();
    out.reserve(self.ChildCount());
    for (size_t i = 0; i < self.ChildCount(); ++i) {
        auto& child = self.Child(i);
        if (!child.ActiveInHierarchy()) continue;
        auto [rect, element, group] =
            ComponentTypeCache<RectTransform, LayoutElement, HorizontalOrVerticalLayoutGroup>::FindAll(child);
        if (!rect) continue;
        const LayoutElement* e = element && element->IsEnabled() ? element : nullptr;
        // Tested on the enabled element only: `ignoreLayout` on a disabled one has no effect.
        if (e && e->ignoreLayout) continue;
        out.push_back({rect, e, group && group->IsEnabled() ? group : nullptr});
    }
    return out;
}

float HorizontalOrVerticalLayoutGroup::Total(int axis, bool preferred) const {
    auto children = LayoutChildren();
    // True on the axis along which the children follow each other: axis 1 for a column, axis 0 for
    // a row.
    bool main = (axis == 1) == vertical;
    float total = 0;
    for (auto& c : children) {
        float size = !ControlsSize(axis) ? c.rect->Size()[axis] : (preferred ? c.Preferred(axis) : c.Min(axis));
        // Sizes add up along the main axis, while across it the largest child decides. Children of
        // 30 and 50 with spacing 10 and padding 5 on each side ask for 30 + 50 + 10 + 10 = 100
        // along and 50 + 10 = 60 across.
        total = main ? total + size : std::max(total, size);
    }
    // The size test also covers an empty group, where the unsigned `size() - 1` would wrap round
    // to a huge number.
    if (main && children.size() > 1) total += spacing * static_cast<float>(children.size() - 1);
    return total + PaddingTotal(axis);
}

float HorizontalOrVerticalLayoutGroup::MinSize(int axis) const { return Total(axis, false); }
float HorizontalOrVerticalLayoutGroup::PreferredSize(int axis) const { return Total(axis, true); }

float HorizontalOrVerticalLayoutGroup::Alignment(int axis) const {
    int a = static_cast<int>(childAlignment);
    // The enum lists three columns per row, so the remainder gives the column and the quotient the
    // row, each scaled to 0, 0.5 or 1. LowerCenter is 7: 7 % 3 = 1 gives 0.5 across, 7 / 3 = 2
    // gives 1 down.
    return axis == 0 ? static_cast<float>(a % 3) * 0.5f : static_cast<float>(a / 3) * 0.5f;
}

namespace {
// Places a child from the start edge of its parent (left, or top) on one axis.
void PlaceOnAxis(RectTransform& child, int axis, float position, float size) {
    // With both anchors equal, sizeDelta is the size itself. The pivot term puts the left edge at
    // `position`: position 10, size 40 and pivot 0.5 give 10 + 20 = 30.
    if (axis == 0) {
        child.anchorMin.x = child.anchorMax.x = 0;
        child.sizeDelta.x = size;
        child.anchoredPosition.x = position + size * child.pivot.x;
    } else {
        // Here `position` counts down from the top edge while y grows upwards, hence the anchor at
        // 1 and the minus signs: position 10, size 40 and pivot 0.5 give -10 - 20 = -30.
        child.anchorMin.y = child.anchorMax.y = 1;
        child.sizeDelta.y = size;
        child.anchoredPosition.y = -position - size * (1 - child.pivot.y);
    }
}
}  // namespace

void HorizontalOrVerticalLayoutGroup::SetLayout(int axis) {
    auto children = LayoutChildren();
    if (children.empty()) return;
    auto* own = ComponentTypeCache<RectTransform>::Find(GetSceneObject());
    if (!own) return;
    float inner = own->Size()[axis] - PaddingTotal(axis);
    bool control = ControlsSize(axis);
    bool expand = ForceExpands(axis);
    float align = Alignment(axis);
    bool main = (axis == 1) == vertical;

    if (!main) {
        for (auto& c : children) {
            float size;
            if (control) {
                float flexible = std::max(c.Flexible(axis), expand ? 1.0f : 0.0f);
                float preferred = c.Preferred(axis);
                // The minimum wins over the inner size, so a child can stick out of the padding:
                // inner 100, preferred 140 and minimum 120 give 120 when the child is not
                // flexible.
                size = std::max(c.Min(axis), flexible > 0 ? inner : std::min(inner, preferred));
            } else {
                size = c.rect->Size()[axis];
            }
            PlaceOnAxis(*c.rect, axis, PaddingStart(axis) + (inner - size) * align, size);
        }
        return;
    }

    std::vector<float> sizes, flex;
    sizes.reserve(children.size());
    flex.reserve(children.size());
    // The early return for an empty list keeps this subtraction from wrapping.
    float total = spacing * static_cast<float>(children.size() - 1);
    float flexTotal = 0;
    for (auto& c : children) {
        float size = control ? c.Preferred(axis) : c.rect->Size()[axis];
        // Force-expand gives a weight of at least 1 even to a child whose size the group does not
        // control. Such a child gets a wider slot, keeps its own size and is aligned within the
        // slot.
        float f = std::max(control ? c.Flexible(axis) : 0.0f, expand ? 1.0f : 0.0f);
        sizes.push_back(size);
        flex.push_back(f);
        total += size;
        flexTotal += f;
    }
    float surplus = inner - total;
    float position = PaddingStart(axis);
    // When nobody can take the surplus, the row shifts as a whole. A negative surplus works the
    // same way, since children are not shrunk: a centred row that is 20 too long starts 10 before
    // the padding edge.
    if (surplus <= 0 || flexTotal <= 0) position += surplus * align;
    for (size_t i = 0; i < children.size(); ++i) {
        float slot = sizes[i];
        // The surplus is shared by weight: 60 left over with weights 1 and 2 adds 20 and 40.
        if (surplus > 0 && flexTotal > 0) slot += surplus * flex[i] / flexTotal;
        float size = control ? slot : sizes[i];
        PlaceOnAxis(*children[i].rect, axis, position + (slot - size) * align, size);
        position += slot + spacing;
    }
}

}  // namespace eng
