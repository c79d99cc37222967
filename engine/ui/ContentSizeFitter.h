#pragma once
// Sizes its own rectangle to what its content asks for (its layout group or LayoutElement), per
// axis, when a layout rebuild runs.

#include "engine/core/Component.h"

namespace eng {

class ContentSizeFitter final : public Component {
public:
    enum class FitMode { Unconstrained, MinSize, PreferredSize };

    FitMode horizontalFit = FitMode::Unconstrained;
    FitMode verticalFit = FitMode::Unconstrained;

    void VisitFields(FieldVisitor& v) override;
    void SetLayout(int axis);
};

}  // namespace eng
