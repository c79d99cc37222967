/*
 * Turns a time into a frame index, refusing unusable times before the cast to an unsigned integer.
 */
#include "engine/xr/FrameClock.h"

#include <cmath>

#include <fmt/format.h>

namespace eng {

bool FrameClock::IndexAt(double time, std::uint64_t& index, std::string& error) const {
    if (!std::isfinite(time) || time < 0 || time > kLatestTime || !(fps > 0)) {
        error = fmt::format("no frame at {} s: the time must be a number of seconds from 0 to {}", time, kLatestTime);
        return false;
    }
    // At 30 fps, 0.05 s is 1.5 frames in and gives index 1.
    index = static_cast<std::uint64_t>(std::floor(time * fps + 1e-6));
    return true;
}

}  // namespace eng
