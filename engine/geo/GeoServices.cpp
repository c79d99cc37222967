/*
 * Owns the current location provider and keeps a second, typed pointer to it, which is null unless
 * that provider is a scripted one.
 */
#include "engine/geo/GeoServices.h"

namespace eng {

GeoServices::GeoServices(Engine&) {
    auto provider = std::make_unique<ScriptedLocationProvider>(true);
    scripted = provider.get();
    location = std::move(provider);
}

void GeoServices::SetLocation(std::unique_ptr<LocationProvider> provider) {
    if (!provider) return;
    location = std::move(provider);
    scripted = dynamic_cast<ScriptedLocationProvider*>(location.get());
}

}  // namespace eng
