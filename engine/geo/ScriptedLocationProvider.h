#pragma once
// A location provider moved by calls: the desktop host and the visits script the visitor's walk
// with it, tests pin what the map does at each step.
//
//   eng::ScriptedLocationProvider location;
//   location.SetEnabled(true);
//   location.SetLocation({50.0865, 14.4114});   // raises LocationUpdated

#include <string_view>

#include "engine/geo/LocationProvider.h"

namespace eng {

class ScriptedLocationProvider final : public LocationProvider {
public:
    explicit ScriptedLocationProvider(bool enabledAtStart = true) : enabled(enabledAtStart) {}

    bool IsLocationServiceEnabled() const override { return enabled; }
    std::optional<LatLon> CurrentLocation() const override { return location; }

    // A new fix. Raises LocationUpdated while enabled; while disabled the fix is kept and
    // announced when the service comes back on. An unusable position is refused with a log line
    // and changes nothing (false).
    bool SetLocation(LatLon position);
    // The same from the "lat, lon" text a visit script carries.
    bool SetLocation(std::string_view text);
    // Switching on with a fix announces it, as a location service does on its first fix.
    void SetEnabled(bool on);
    // Forgets the fix: the state before the first one.
    void ClearLocation() { location.reset(); }

private:
    bool enabled;
    std::optional<LatLon> location;
};

}  // namespace eng
