#include "app/map/MapManager.h"

#include "app/map/AbstractMap.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/geo/LatLon.h"

void MapManager::VisitFields(eng::FieldVisitor& v) {
    v.Field(AbstractMap, "AbstractMap");
    v.Field(startPosition, "startPosition");
    v.Field(startZoom, "startZoom");
    eng::Behaviour::VisitFields(v);
}

void MapManager::Awake() {
    if (!AbstractMap) eng::Log::Error("MapManager: no map is set");
}

// The map comes up at its start data: the first Init initializes the view, which raises its
// Initialized event for the camera and the layers; a later one redraws it there.
void MapManager::Start() { Init(); }

void MapManager::Init() {
    if (!AbstractMap) return;
    auto start = eng::LatLon::Parse(startPosition);
    if (!start.value) {
        eng::Log::Error("MapManager: the start position cannot be read ({}); the map stays where it is", start.error);
        return;
    }
    auto& view = AbstractMap->View();
    if (!view.IsInitialized()) view.Initialize(*start.value, startZoom);
    else view.SetCenterZoom(*start.value, startZoom);
}
