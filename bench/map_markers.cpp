// A map update with 1,000 place markers: the camera pans (or zooms) one step, the map camera
// raises its update, and the marker layer projects every marker onto its place's screen point
// (and the museum arrow follows). Built from the app's own marker layer and the real place
// manager and map camera, as the "UI" and "Map" scenes hold them.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include "app/map/MapCameraMovement.h"
#include "app/map/POIManager.h"
#include "app/map/UI_POIVisualizer.h"
#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/geo/GeoServices.h"
#include "engine/geo/ScriptedLocationProvider.h"
#include "engine/ui/RectTransform.h"
#include "host/common/ScratchDir.h"
#include "tests/support/MapMarkersScenes.h"

namespace {

struct MarkerBench {
    hostcommon::ScratchDir dir{"bench-map-markers"};  // the favourites file of this run
    std::unique_ptr<eng::Engine> engine = std::make_unique<eng::Engine>();
    UI_POIVisualizer* visualizer = nullptr;
    POIManager* places = nullptr;
    MapCameraMovement* movement = nullptr;
    eng::SceneObject* holder = nullptr;

    explicit MarkerBench(int count) {
        auto provider = std::make_unique<eng::ScriptedLocationProvider>();
        provider->SetLocation(eng::LatLon{49.62, 15.557});
        eng::GeoServices::Get().SetLocation(std::move(provider));
        engine->GetPlatform().persistentDataPath = dir.path().string();
        auto& scenes = engine->Scenes();
        scenes.Define("UI", [](eng::SceneBuilder&) {});
        scenes.Define("Map", [](eng::SceneBuilder& s) { test::BuildMapMarkersMapScene(s, 0.1f, 1.0f); });
        visualizer = test::BuildMapMarkersUi(scenes.LoadScene("UI")).visualizer;
        // The "UI" scene starts before the map opens, as in the app: the museum arrow binds too.
        engine->Step(1.0 / 60);
        scenes.LoadSceneAsync("Map");
        for (int i = 0; i < 240; ++i) engine->Step(1.0 / 60);
        auto* mapScene = scenes.GetSceneByName("Map");
        places = mapScene->Find("Map")->GetComponent<POIManager>();
        movement = mapScene->Find("Map")->GetComponent<MapCameraMovement>();

        // Places scattered over about 2 km around the square.
        std::mt19937 random(7);
        std::uniform_real_distribution<double> lat(49.610, 49.628), lon(15.545, 15.571);
        for (int i = 0; i < count; ++i) {
            PlaceOfInterest poi;
            poi.ID = "place_" + std::to_string(i);
            poi.Location = eng::LatLon{lat(random), lon(random)}.ToText();
            poi.Name = {PlaceOfInterest::kTextTable, poi.ID};
            places->POIs.push_back(poi);
        }
        places->OnPOIDataFetched.Invoke();
        for (int i = 0; i < 120; ++i) engine->Step(1.0 / 60);
        holder = &scenes.GetSceneByName("UI")->CreateRoot("BenchHolder");
        holder->Add<eng::RectTransform>();
        movement->LockMovement(*holder->GetComponent<eng::RectTransform>());
    }
};

void BM_MapPanWith1000Markers(benchmark::State& state) {
    MarkerBench bench(static_cast<int>(state.range(0)));
    auto& sender = *bench.holder->GetComponent<eng::RectTransform>();
    float step = 1;
    for (auto _ : state) {
        auto at = bench.movement->CameraPosition();
        bench.movement->UpdateMapPos({at.x + step, 0, at.z}, sender);  // raises the map update
        step = -step;
    }
    state.counters["markers"] = static_cast<double>(bench.visualizer->AllPOIs().size());
}
BENCHMARK(BM_MapPanWith1000Markers)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_MapZoomWith1000Markers(benchmark::State& state) {
    MarkerBench bench(static_cast<int>(state.range(0)));
    auto& sender = *bench.holder->GetComponent<eng::RectTransform>();
    eng::Vector2 anchor{540, 1170};
    float zooms[] = {15.25f, 15.0f};
    int i = 0;
    for (auto _ : state) {
        bench.movement->UpdateZoom(zooms[i], anchor, sender);  // redraws the map, raising its update
        i ^= 1;
    }
    state.counters["markers"] = static_cast<double>(bench.visualizer->AllPOIs().size());
}
BENCHMARK(BM_MapZoomWith1000Markers)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
