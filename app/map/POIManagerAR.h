#pragma once
// The AR mode's reduced place manager, for the overview on the printed city map: only the
// places with an AR position, and the favourites file shared with the map mode.

#include <string>
#include <vector>

#include "app/map/PlaceOfInterest.h"
#include "app/map/UserMapData.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

class DatabaseManager;

class POIManagerAR : public eng::Behaviour {
public:
    std::vector<PlaceOfInterest> POIs;
    eng::Ref<::DatabaseManager> DatabaseManager;  // injected
    std::string userMapDataPath;

    const UserMapData& Favorites() const { return userMapData; }

    void DownloadPOIData();
    void ToggleFavoritePOI(const std::string& poiID);
    bool IsPOIFavorite(const PlaceOfInterest& poi) const;

    void VisitFields(eng::FieldVisitor& v) override;

protected:
    void Awake() override;
    void Start() override;

private:
    UserMapData userMapData;
};
