#pragma once
// The map services of one engine: the device's location provider. By default a scripted
// provider, switched on and without a fix, which the host moves from a visit; a platform sets
// its own location service.

#include <memory>

#include "engine/core/Engine.h"
#include "engine/geo/LocationProvider.h"
#include "engine/geo/ScriptedLocationProvider.h"

namespace eng {

class GeoServices final : public EngineSystem {
public:
    explicit GeoServices(Engine& engine);
    static GeoServices& Get() { return Engine::Current().System<GeoServices>(); }

    LocationProvider& Location() { return *location; }
    // The scripted provider, or null when another one was set.
    ScriptedLocationProvider* Scripted() { return scripted; }
    void SetLocation(std::unique_ptr<LocationProvider> provider);

private:
    std::unique_ptr<LocationProvider> location;
    ScriptedLocationProvider* scripted = nullptr;
};

}  // namespace eng
