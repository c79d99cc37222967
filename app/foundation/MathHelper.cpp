/*
 * Forwards Remap to MathfUtilities: 5 from [0, 10] onto [0, 100] gives 50.
 */
#include "app/foundation/MathHelper.h"

#include "app/foundation/MathfUtilities.h"

namespace Tools {

float MathHelper::Remap(float value, float from1, float to1, float from2, float to2) {
    return MathfUtilities::Remap(value, from1, to1, from2, to2);
}

}  // namespace Tools
