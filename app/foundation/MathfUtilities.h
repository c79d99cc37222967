#pragma once
// Numeric helpers of the kit (the astronomical clock wraps and maps its angles with them).

namespace Tools {

class MathfUtilities {
public:
    // `value` wrapped into [min, max): RepeatValue(370, 0, 360) is 10, RepeatValue(-10, 0, 360)
    // is 350.
    static float RepeatValue(float value, float min, float max);
    // Maps `value` from [from1, to1] onto [from2, to2], linearly and without clamping.
    static float Remap(float value, float from1, float to1, float from2, float to2);
    static float RemapValue(float value, float from1, float to1, float from2, float to2) {
        return Remap(value, from1, to1, from2, to2);
    }
};

}  // namespace Tools
