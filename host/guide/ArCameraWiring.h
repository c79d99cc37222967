#pragma once
// What the AR camera of a run sees and what finds the exhibits in it: the visit's world rendered
// (or its recording read) as the camera feed, and the vision tracker looking for the reference
// pictures in the pixels.

#include <string>

#include "host/guide/VisitScenario.h"

namespace eng {
class Engine;
}

namespace guidehost {

// Sets the engine's AR feed and tracker for `scenario`; a visit with neither world nor recording
// gets the tracker and no feed (the session runs without frames). False with `error` when the
// world or recording cannot be used.
bool WireArCamera(eng::Engine& engine, const VisitScenario& scenario, std::string& error);

}  // namespace guidehost
