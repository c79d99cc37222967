#pragma once
// How an object takes part in its parent's automatic layout (HorizontalLayoutGroup,
// VerticalLayoutGroup) and what size it asks for. A size of -1 means "not set": the layout then
// uses the object's own layout group, else its current size.

#include "engine/core/Component.h"

namespace eng {

class LayoutElement final : public Component {
public:
    // Leaves the object out of its parent's layout: it keeps its own placement.
    bool ignoreLayout = false;
    float minWidth = -1;
    float minHeight = -1;
    float preferredWidth = -1;
    float preferredHeight = -1;
    float flexibleWidth = -1;
    float flexibleHeight = -1;

    void VisitFields(FieldVisitor& v) override;
};

}  // namespace eng
