/*
 * Loads the places that carry an AR position and keeps the favourites in the file at
 * userMapDataPath. Awake settles the path and the database manager, both of which Start needs for
 * the fetch and for reading the favourites. A fetch replaces POIs as a whole, and a toggle is
 * written to disk straight away.
 */
#include "app/map/POIManagerAR.h"

#include "app/data/DatabaseManager.h"
#include "app/foundation/DI.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"

void POIManagerAR::VisitFields(eng::FieldVisitor& v) {
    v.Inject(DatabaseManager, "DatabaseManager");
    v.Field(userMapDataPath, "userMapDataPath");
    eng::Behaviour::VisitFields(v);
}

void POIManagerAR::Awake() {
    if (userMapDataPath.empty()) userMapDataPath = UserMapData::DefaultPath().string();
    DI::Resolve(*this);
}

void POIManagerAR::Start() {
    DownloadPOIData();
    userMapData = UserMapData::LoadOrCreate(userMapDataPath);
}

void POIManagerAR::DownloadPOIData() {
    if (!DatabaseManager) {
        eng::Log::Error("POIManagerAR: no database manager; the places cannot be loaded");
        return;
    }
    DatabaseManager->FetchPOIData(
        [this](const std::vector<DB_POI>& records) {
            POIs = PlaceOfInterest::FromRecords(records, "POIManagerAR", true);  // the printed map's places
            eng::Log::Info("POI Data loaded - Count: " + std::to_string(POIs.size()));
        },
        this);
}

void POIManagerAR::ToggleFavoritePOI(const std::string& poiID) {
    // The map mode's manager writes the same file: its changes since this one read it stay.
    userMapData = UserMapData::LoadOrCreate(userMapDataPath);
    userMapData.Toggle(poiID);
    userMapData.Save(userMapDataPath);
}

// Answers from the copy in memory, so a change another writer made to the file shows only after
// the next toggle has read it again.
bool POIManagerAR::IsPOIFavorite(const PlaceOfInterest& poi) const { return userMapData.Contains(poi.ID); }
