#include "app/foundation/MathfUtilities.h"

#include <cmath>

namespace Tools {

float MathfUtilities::RepeatValue(float value, float min, float max) {
    const float range = max - min;
    // fmod keeps the sign of the dividend; adding the range once more brings negatives around.
    return std::fmod(std::fmod(value - min, range) + range, range) + min;
}

float MathfUtilities::Remap(float value, float from1, float to1, float from2, float to2) {
    return (value - from1) / (to1 - from1) * (to2 - from2) + from2;
}

}  // namespace Tools
