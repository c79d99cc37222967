/*
 * Both SetLocation overloads end in one check and one store, and LocationUpdated is raised either
 * by a new fix while enabled or by the switch from off to on with a fix held.
 */
#include "engine/geo/ScriptedLocationProvider.h"

#include "engine/core/AsciiText.h"
#include "engine/core/Log.h"

namespace eng {

bool ScriptedLocationProvider::SetLocation(LatLon position) {
    if (std::string problem = position.Problem(); !problem.empty()) {
        Log::Warning("[GEO] The scripted location ignores a position: {}", problem);
        return false;
    }
    // Stored before the event, so a handler that asks for CurrentLocation gets the new fix.
    location = position;
    if (enabled) LocationUpdated.Invoke(position);
    return true;
}

bool ScriptedLocationProvider::SetLocation(std::string_view text) {
    LatLonParseResult parsed = LatLon::Parse(text);
    if (!parsed.value) {
        Log::Warning("[GEO] The scripted location ignores \"{}\": {}", LogSafe(text, 80), parsed.error);
        return false;
    }
    return SetLocation(*parsed.value);
}

void ScriptedLocationProvider::SetEnabled(bool on) {
    // Worked out before `enabled` is overwritten: a repeated SetEnabled(true) announces nothing.
    bool switchedOn = on && !enabled;
    enabled = on;
    if (switchedOn && location) {
        LatLon fix = *location;  // a handler may move the provider
        LocationUpdated.Invoke(fix);
    }
}

}  // namespace eng
