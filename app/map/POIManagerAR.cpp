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
            std::vector<PlaceOfInterest> places;
            for (const auto& record : records) {
                if (record.ARLocation.value_or("").empty()) continue;  // not on the printed map
                std::string error;
                auto poi = PlaceOfInterest::FromRecord(record, &error);
                if (!poi) {
                    eng::Log::Warning("POIManagerAR: the place \"{}\" is left out: {}", record.ID.value_or(""), error);
                    continue;
                }
                places.push_back(std::move(*poi));
            }
            POIs = std::move(places);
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

bool POIManagerAR::IsPOIFavorite(const PlaceOfInterest& poi) const { return userMapData.Contains(poi.ID); }
