#pragma once
// Automatic layout of the children of an object in a row or a column, with the sizes the children
// ask for (LayoutElement, their own layout groups, else their current size).
//
// Along the main axis the children follow each other from the start edge (left, or top) with
// `spacing` between them; space left over goes to children with a flexible size (or to all when
// the force-expand flag is on), else the row is placed by `childAlignment`. Across it each child
// gets its preferred size (or the full inner size when flexible or force-expanded) when the group
// controls that size, and is placed by `childAlignment`. Placed children get anchors at the
// parent's top left on the laid-out axes. Children that are inactive, or whose LayoutElement
// ignores layout, are left alone.
//
// The layout is applied by LayoutRebuilder (immediately or at the next layout pass).

#include "engine/core/Component.h"
#include "engine/core/FieldVisitor.h"
#include "engine/ui/RectTransform.h"

namespace eng {

class FieldVisitor;

struct RectOffset {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
    void VisitFields(FieldVisitor& v);
    int Horizontal() const { return left + right; }
    int Vertical() const { return top + bottom; }
};

enum class TextAnchor {
    UpperLeft, UpperCenter, UpperRight,
    MiddleLeft, MiddleCenter, MiddleRight,
    LowerLeft, LowerCenter, LowerRight,
};

template <>
struct EnumNames<TextAnchor> {
    static const std::vector<std::pair<std::string, int>>& Values() {
        static const std::vector<std::pair<std::string, int>> names = {
            {"UpperLeft", 0}, {"UpperCenter", 1}, {"UpperRight", 2}, {"MiddleLeft", 3}, {"MiddleCenter", 4},
            {"MiddleRight", 5}, {"LowerLeft", 6}, {"LowerCenter", 7}, {"LowerRight", 8}};
        return names;
    }
};

class HorizontalOrVerticalLayoutGroup : public Component {
public:
    RectOffset padding;
    float spacing = 0;
    TextAnchor childAlignment = TextAnchor::UpperLeft;
    bool childControlWidth = true;
    bool childControlHeight = true;
    bool childForceExpandWidth = true;
    bool childForceExpandHeight = true;

    void VisitFields(FieldVisitor& v) override;

    bool IsVertical() const { return vertical; }
    // What the group asks for on an axis (0 horizontal, 1 vertical).
    float MinSize(int axis) const;
    float PreferredSize(int axis) const;
    // Places and sizes the children on one axis.
    void SetLayout(int axis);

    // What any rectangle asks for in a layout.
    static float MinSizeOf(const RectTransform& rect, int axis);
    static float PreferredSizeOf(const RectTransform& rect, int axis);
    static float FlexibleSizeOf(const RectTransform& rect, int axis);

protected:
    explicit HorizontalOrVerticalLayoutGroup(bool verticalIn) : vertical(verticalIn) {}

private:
    struct Child;
    std::vector<Child> LayoutChildren() const;
    float Total(int axis, bool preferred) const;
    bool ControlsSize(int axis) const { return axis == 0 ? childControlWidth : childControlHeight; }
    bool ForceExpands(int axis) const { return axis == 0 ? childForceExpandWidth : childForceExpandHeight; }
    float Alignment(int axis) const;
    float PaddingStart(int axis) const { return static_cast<float>(axis == 0 ? padding.left : padding.top); }
    float PaddingTotal(int axis) const { return static_cast<float>(axis == 0 ? padding.Horizontal() : padding.Vertical()); }

    bool vertical;
};

class HorizontalLayoutGroup final : public HorizontalOrVerticalLayoutGroup {
public:
    HorizontalLayoutGroup() : HorizontalOrVerticalLayoutGroup(false) {}
};

class VerticalLayoutGroup final : public HorizontalOrVerticalLayoutGroup {
public:
    VerticalLayoutGroup() : HorizontalOrVerticalLayoutGroup(true) {}
};

}  // namespace eng
