#pragma once
// Keeps a rectangle at a width / height ratio: one side follows the other, or the rectangle fits
// inside (or covers) its parent, centred. Applied when enabled, when the ratio is set and after
// every frame's updates (late phase), so a parent that changes size is followed.
//
// Ratios are held between 0.001 and 1000; a ratio that is not a number is refused with a log line.

#include <string>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/FieldVisitor.h"

namespace eng {

class AspectRatioFitter final : public Component {
public:
    enum class AspectMode { None, WidthControlsHeight, HeightControlsWidth, FitInParent, EnvelopeParent };

    static constexpr float kMinRatio = 0.001f;
    static constexpr float kMaxRatio = 1000.0f;

    AspectMode aspectMode = AspectMode::None;

    float AspectRatio() const { return aspectRatio; }
    void SetAspectRatio(float value);

    void VisitFields(FieldVisitor& v) override;

    // Sizes the rectangle now.
    void Apply();

protected:
    void OnEnable() override { Apply(); }
    void LateUpdate() override { Apply(); }

private:
    float aspectRatio = 1.0f;
};

template <>
struct EnumNames<AspectRatioFitter::AspectMode> {
    static const std::vector<std::pair<std::string, int>>& Values() {
        static const std::vector<std::pair<std::string, int>> names = {{"None", 0},
                                                                         {"WidthControlsHeight", 1},
                                                                         {"HeightControlsWidth", 2},
                                                                         {"FitInParent", 3},
                                                                         {"EnvelopeParent", 4}};
        return names;
    }
};

}  // namespace eng
