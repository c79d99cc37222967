#pragma once
// Easing curves: map the linear progress t in [0, 1] of a tween to the eased progress.

#include <functional>
#include <string_view>

namespace eng {

enum class Ease {
    Linear,
    InSine, OutSine, InOutSine,
    InQuad, OutQuad, InOutQuad,
    InCubic, OutCubic, InOutCubic,
    InQuart, OutQuart, InOutQuart,
    InExpo, OutExpo, InOutExpo,
    InBack, OutBack, InOutBack,
    InBounce, OutBounce, InOutBounce,
};

// The eased progress; InBack and OutBack leave [0, 1] on the way, every curve maps 0 to 0 and 1 to 1.
float EaseValue(Ease ease, float t);
std::string_view EaseName(Ease ease);

// A custom curve (for example an animation curve of the scene data) used instead of an Ease.
using EaseCurve = std::function<float(float)>;

}  // namespace eng
