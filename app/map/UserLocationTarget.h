#pragma once
// The device's position for the map: the current location from the location provider and
// distances in kilometres, plus whether the visitor is at one of the museums.

#include <optional>
#include <vector>

#include "app/map/PlaceOfInterest.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/geo/LatLon.h"

namespace eng {
class LocationProvider;
}

class UserLocationTarget : public eng::Behaviour {
public:
    static eng::Ref<UserLocationTarget> Instance;

    std::vector<PlaceOfInterest> museums;  // only their Location is used
    double museumRange = 0.3;              // kilometres

    // The last fix; none before the first one.
    std::optional<eng::LatLon> GetLocation() const;
    // Kilometres from the current position to `destination`; NaN before the first fix, or for a
    // destination that cannot be used.
    double GetDistance(const eng::LatLon& destination) const;
    // True when the location service is off; else whether a museum is within museumRange.
    bool IsInMuseum() const;
    // Distances are available (the first fix has arrived).
    bool HasFix() const { return hasFix; }

    void VisitFields(eng::FieldVisitor& v) override;

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    bool hasFix = false;
    eng::EventHandlerId locationHandler = 0;
    eng::LocationProvider* subscribedTo = nullptr;  // until the first fix
};
