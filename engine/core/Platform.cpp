/*
 * Finds the platform state through the current engine, and takes the whole screen as safe area
 * when none is set.
 */
#include "engine/core/Platform.h"

#include "engine/core/Engine.h"

namespace eng {

PlatformState& Platform::State() { return Engine::Current().GetPlatform(); }

ScreenRect Platform::SafeArea() {
    auto& s = State();
    if (s.safeArea) return *s.safeArea;
    return {0, 0, static_cast<float>(s.screenWidth), static_cast<float>(s.screenHeight)};
}

}  // namespace eng
