/*
 * Turns pixel counts into inches and centimetres with the screen density, which is read anew on
 * each call.
 */
#include "app/foundation/UnitConversion.h"

#include "engine/core/Log.h"
#include "engine/core/Platform.h"

namespace Tools {

float UnitConversion::ScreenPixelsToInches(float pixels) {
    const float dpi = eng::Platform::ScreenDpi();
    // Written as a negation so that a NaN density is refused along with zero and negative ones.
    if (!(dpi > 0)) {
        eng::Log::Warning("The screen's dots per inch are unknown ({}): {} pixels have no length", dpi, pixels);
        return 0;
    }
    return pixels / dpi;
}

float UnitConversion::ScreenPixelsToCM(float pixels) { return ScreenPixelsToInches(pixels) * InchToCM; }

}  // namespace Tools
