// A map update with 1,000 place markers: the camera pans (or zooms) one step, the map camera
// raises its update, and the marker layer projects every marker onto its place's screen point
// (and the museum arrow follows). Built from the app's own marker layer and the real place
// manager and map camera, as the "UI" and "Map" scenes hold them.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include "app/foundation/DependencyFiller.h"
#include "app/kit/ui/Page.h"
#include "app/map/AbstractMap.h"
#include "app/map/MapCameraMovement.h"
#include "app/map/MapManager.h"
#include "app/map/POIManager.h"
#include "app/map/UI_POIVisualizer.h"
#include "app/map/UserLocationTarget.h"
#include "app/scenes/MapMarkersScenePart.h"
#include "app/scenes/SceneKit.h"
#include "app/screens/UI_ButtonsOverlay.h"
#include "app/startup/InitManager.h"
#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/geo/GeoServices.h"
#include "engine/geo/ScriptedLocationProvider.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace {

constexpr const char* kBenchMarkersTown = "49.61900, 15.55800";

struct MarkerBench {
    std::unique_ptr<eng::Engine> engine = std::make_unique<eng::Engine>();
    UI_POIVisualizer* visualizer = nullptr;
    POIManager* places = nullptr;
    MapCameraMovement* movement = nullptr;
    eng::SceneObject* holder = nullptr;

    explicit MarkerBench(int count) {
        auto provider = std::make_unique<eng::ScriptedLocationProvider>();
        provider->SetLocation(eng::LatLon{49.62, 15.557});
        eng::GeoServices::Get().SetLocation(std::move(provider));
        auto& scenes = engine->Scenes();
        scenes.Define("UI", [](eng::SceneBuilder&) {});
        scenes.Define("Map", [](eng::SceneBuilder& s) {
            auto& root = s.Object("MapRoot");
            root.Add<DependencyFiller>().SCOPE = "Map";
            auto& cameraObject = root.CreateChild("MapCamera");
            cameraObject.GetTransform().localRotation = eng::Quaternion::Euler(90, 0, 0);
            auto& camera = cameraObject.Add<eng::Camera>();
            auto& mapObject = root.CreateChild("Map");
            auto& map = mapObject.Add<AbstractMap>();
            auto& manager = mapObject.Add<MapManager>();
            manager.AbstractMap = &map;
            manager.startPosition = kBenchMarkersTown;
            auto& move = mapObject.Add<MapCameraMovement>();
            move.abstractMap = &map;
            move.Cam = &camera;
            move.centerLocation = kBenchMarkersTown;
            move.latitudeWidth = 1;
            move.longtitudeHeight = 1;
            mapObject.Add<UserLocationTarget>();
            auto& poi = mapObject.Add<POIManager>();
            poi.mapManager = &manager;
            poi.mapMovement = &move;
            poi.Camera = &camera;
            poi.focusTime = 0.1f;
        });
        auto& ui = scenes.LoadScene("UI");
        auto& services = ui.CreateRoot("Services");
        services.Add<InitManager>().SetEnabled(false);
        scenes.sceneLoaded.Add([](eng::Scene& scene) {
            if (auto* m = InitManager::Instance.Get()) m->OnSceneLoaded(scene);
        });
        auto& canvas = ui.CreateRoot("Canvas");
        canvas.Add<eng::RectTransform>();
        canvas.Add<eng::Canvas>();
        auto& page = SceneKit::AddPage(canvas, "MapPage", true);
        auto& bar = SceneKit::UiObject(page.GetSceneObject(), "ButtonsOverlay").Add<UI_ButtonsOverlay>();
        visualizer = &AppScenes::BuildMapMarkers(page, bar);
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
        holder = &ui.CreateRoot("BenchHolder");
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
