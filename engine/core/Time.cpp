/*
 * Static shortcuts to the clock of whichever engine is current at the time of the call. Nothing is
 * stored here, and a new time scale goes through the engine, not straight into the clock.
 */
#include "engine/core/Time.h"

#include "engine/core/Engine.h"

namespace eng {

double Time::Seconds() { return Engine::Current().GetTime().time; }
double Time::DeltaSeconds() { return Engine::Current().GetTime().deltaTime; }
double Time::UnscaledSeconds() { return Engine::Current().GetTime().unscaledTime; }
double Time::UnscaledDeltaSeconds() { return Engine::Current().GetTime().unscaledDeltaTime; }
std::uint64_t Time::FrameCount() { return Engine::Current().GetTime().frameCount; }
double Time::TimeScale() { return Engine::Current().GetTime().timeScale; }
void Time::SetTimeScale(double scale) { Engine::Current().SetTimeScale(scale); }

}  // namespace eng
