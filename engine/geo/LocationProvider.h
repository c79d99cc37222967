#pragma once
// Where the device is: the map's source of the visitor's position. The scripted provider
// (ScriptedLocationProvider.h) is driven by calls, from a test or a visit; a platform's location
// service implements the same interface.

#include <optional>

#include "engine/core/Event.h"
#include "engine/geo/LatLon.h"

namespace eng {

class LocationProvider {
public:
    virtual ~LocationProvider() = default;

    // Whether the device's location service is on. Off, the position may still hold the last fix.
    virtual bool IsLocationServiceEnabled() const = 0;
    // The last fix, none before the first one: a distance before it is unknown, not zero.
    virtual std::optional<LatLon> CurrentLocation() const = 0;

    // Raised with every new fix while the service is on.
    Event<const LatLon&> LocationUpdated;
};

}  // namespace eng
