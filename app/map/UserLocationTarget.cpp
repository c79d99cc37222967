/*
 * Answers where the device is and how far it is from a given point. Start waits for the first fix
 * and then latches hasFix; from there GetLocation asks the provider afresh on each call,
 * GetDistance builds on GetLocation, and IsInMuseum on GetDistance. The subscription to the
 * provider lasts only until the first fix.
 */
#include "app/map/UserLocationTarget.h"

#include <cmath>
#include <limits>

#include "engine/core/Engine.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/geo/DistanceRuler.h"
#include "engine/geo/GeoServices.h"

eng::Ref<UserLocationTarget> UserLocationTarget::Instance;

namespace {

eng::LocationProvider* UserLocationProvider() {
    if (!eng::Engine::HasCurrent()) return nullptr;
    auto* geo = eng::Engine::Current().FindSystem<eng::GeoServices>();
    return geo ? &geo->Location() : nullptr;
}

}  // namespace

void UserLocationTarget::VisitFields(eng::FieldVisitor& v) {
    v.Field(museumRange, "museumRange");
    eng::Behaviour::VisitFields(v);
}

void UserLocationTarget::Awake() { Instance = this; }

void UserLocationTarget::Start() {
    auto& provider = eng::GeoServices::Get().Location();
    if (provider.CurrentLocation()) {
        hasFix = true;  // the provider had a fix before the map opened
        return;
    }
    subscribedTo = &provider;
    // Needed once: the first fix sets hasFix and the handler takes itself off. The cleared
    // subscribedTo then tells OnDestroy that nothing is left to remove.
    locationHandler = provider.LocationUpdated.Add(*this, [this](const eng::LatLon& position) {
        if (hasFix) return;
        hasFix = true;
        eng::Log::Info("UserLocationTarget: first location fix {}", position.ToText());
        if (subscribedTo) subscribedTo->LocationUpdated.Remove(locationHandler);
        subscribedTo = nullptr;
    });
}

void UserLocationTarget::OnDestroy() {
    // The provider may have been replaced since; only the one subscribed to is touched.
    if (subscribedTo && subscribedTo == UserLocationProvider()) subscribedTo->LocationUpdated.Remove(locationHandler);
    subscribedTo = nullptr;
    // A later instance may have taken over Instance in its Awake; that one stays registered.
    if (Instance == this) Instance.Reset();
}

std::optional<eng::LatLon> UserLocationTarget::GetLocation() const {
    if (!hasFix) return std::nullopt;
    auto* provider = UserLocationProvider();
    return provider ? provider->CurrentLocation() : std::nullopt;
}

double UserLocationTarget::GetDistance(const eng::LatLon& destination) const {
    auto here = GetLocation();
    if (!here) return std::numeric_limits<double>::quiet_NaN();
    return eng::DistanceRuler::Kilometres(*here, destination);
}

bool UserLocationTarget::IsInMuseum() const {
    auto* provider = UserLocationProvider();
    if (!provider || !provider->IsLocationServiceEnabled()) return true;
    // A museum that yields no position is skipped, and before the first fix each distance is NaN,
    // so none matches. With the default range of 0.3, a museum 0.25 km away counts and one 0.35 km
    // away does not.
    for (const auto& museum : museums) {
        auto where = museum.VectorLocation();
        if (!where) continue;
        double km = GetDistance(*where);
        if (std::isfinite(km) && km <= museumRange) return true;
    }
    return false;
}
