#pragma once
// Sizes its own rectangle to what its content asks for (its layout group or LayoutElement), per
// axis, when a layout rebuild runs.

#include "engine/core/Component.h"
#include "engine/core/FieldVisitor.h"

namespace eng {

class ContentSizeFitter final : public Component {
public:
    enum class FitMode { Unconstrained, MinSize, PreferredSize };

    FitMode horizontalFit = FitMode::Unconstrained;
    FitMode verticalFit = FitMode::Unconstrained;

    void VisitFields(FieldVisitor& v) override;
    void SetLayout(int axis);
};

template <>
struct EnumNames<ContentSizeFitter::FitMode> {
    static const std::vector<std::pair<std::string, int>>& Values() {
        static const std::vector<std::pair<std::string, int>> names = {
            {"Unconstrained", 0}, {"MinSize", 1}, {"PreferredSize", 2}};
        return names;
    }
};

}  // namespace eng
