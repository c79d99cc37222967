#pragma once
// The kit's second home of Remap, kept for its callers; the same mapping as MathfUtilities.

namespace Tools {

class MathHelper {
public:
    // Maps `value` from [from1, to1] onto [from2, to2], linearly and without clamping.
    static float Remap(float value, float from1, float to1, float from2, float to2);
};

}  // namespace Tools
