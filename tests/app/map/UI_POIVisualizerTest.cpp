// The map's marker layer on the real place manager and map camera: markers on their places' screen
// points as the map moves, places without a position kept off the screen, the three filters and
// the flights they start, the category toggles, the pop-out box against drags and flights, the
// museum arrow and a name held by two places.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/data/POICategory.h"
#include "app/foundation/DependencyFiller.h"
#include "app/kit/ui/Page.h"
#include "app/map/AbstractMap.h"
#include "app/map/MapCameraMovement.h"
#include "app/map/MapManager.h"
#include "app/map/POIManager.h"
#include "app/map/UI_MapPointer.h"
#include "app/map/UI_MapToggle.h"
#include "app/map/UI_MapTogglesSpawner.h"
#include "app/map/UI_POIVisualizer.h"
#include "app/map/UI_PlaceOfInterest.h"
#include "app/map/UserLocationTarget.h"
#include "app/scenes/MapMarkersScenePart.h"
#include "app/scenes/SceneKit.h"
#include "app/screens/UI_ButtonsOverlay.h"
#include "app/startup/InitManager.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/geo/GeoServices.h"
#include "engine/geo/ScriptedLocationProvider.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/ToggleGroup.h"
#include "engine/ui/TouchInput.h"
#include "host/common/ScratchDir.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/MapMarkersScenes.h"

namespace {

// The distance cases below depend on this point: moving it changes which places lie within their
// limits.
constexpr eng::LatLon kMarkersVisitor{49.6250, 15.5450};  // about 1.2 km north-west of the square

// The location stays text, as a place carries it, so an empty or malformed one can be put in the
// table too.
struct MarkersPlace {
    const char* id;
    const char* location;
    const char* category;
};

// Places of the demo town, and two that cannot be placed.
const MarkersPlace kMarkersPlaces[] = {
    {"town_hall", "49.61942,15.55831", "history"},   {"st_james", "49.62010,15.55690", "sacral"},
    {"museum", "49.61905,15.55760", "museums"},      {"upper_gate", "49.62077,15.55948", "history"},
    {"stone_bridge", "49.61702,15.55910", "history"}, {"riverside_park", "49.61655,15.56230", "nature"},
    {"nowhere", "", "history"},                      {"garbled", "49.6x,15.5", "nature"},
};

// Puts places straight into the manager instead of downloading them, so each test decides what the
// layer gets and when.
class UI_POIVisualizerTest : public test::EngineFixture {
protected:
    void SetUp() override {
        auto provider = std::make_unique<eng::ScriptedLocationProvider>();
        // The pointer is kept before the provider is moved away, so that tests can change or
        // remove the visitor's position later.
        location = provider.get();
        location->SetLocation(kMarkersVisitor);
        eng::GeoServices::Get().SetLocation(std::move(provider));

        // The favourites file of this test only.
        engine->GetPlatform().persistentDataPath = dir.path().string();

        // Scenes are loaded from here on, after the location and the favourites folder have been
        // set, so the map's parts find both at their start.
        auto& scenes = engine->Scenes();
        scenes.Define("UI", [](eng::SceneBuilder&) {});
        // The map is defined as a recipe, which lets a test unload it and have OpenMap build a new
        // one.
        scenes.Define("Map", [this](eng::SceneBuilder& s) { BuildMap(s); });
        ui = &scenes.LoadScene("UI");
        auto built = test::BuildMapMarkersUi(*ui);
        bar = built.bar;
        visualizer = built.visualizer;
        pointer = ui->Find("MuseumArrow")->GetComponent<UI_MapPointer>();
        // The "UI" scene runs before the visitor opens the map, as in the app: the layer's
        // parts have started (the arrow subscribes to the map's opening at its start).
        Step();

        OpenMap();
    }

    void BuildMap(eng::SceneBuilder& s) { test::BuildMapMarkersMapScene(s, 0.2f, 0.5f); }

    void OpenMap() {
        engine->Scenes().LoadSceneAsync("Map");
        // The start-up flights of the manager (all places, then the visitor) end within 3 s.
        RunFor(3.5);
        // Fetched again at each opening, because the manager and the camera movement belong to the
        // "Map" scene and go with it.
        places = eng::Ref<POIManager>(ui ? FindMap<POIManager>() : nullptr);
        movement = eng::Ref<MapCameraMovement>(FindMap<MapCameraMovement>());
        ASSERT_TRUE(places);
        ASSERT_TRUE(movement);
    }

    template <class T>
    T* FindMap() {
        // Gives null while the map scene is not loaded, and expects its "Map" object once it is.
        auto* map = engine->Scenes().GetSceneByName("Map");
        return map ? map->Find("Map")->GetComponent<T>() : nullptr;
    }

    // Plays the part of a finished download: the old list is replaced as a whole and then
    // announced. An empty list is allowed.
    void ArrivePlaces(const std::vector<MarkersPlace>& list) {
        places->POIs.clear();
        for (const auto& p : list) {
            PlaceOfInterest poi;
            poi.ID = p.id;
            poi.Location = p.location;
            poi.CategoryID = p.category;
            poi.Name = {PlaceOfInterest::kTextTable, std::string("poi_") + p.id + "_name"};
            places->POIs.push_back(poi);
        }
        // Raised after the list is complete, since the layer builds its markers from the manager's
        // list in answer to it.
        places->OnPOIDataFetched.Invoke();
        WaitForFlights();
    }
    void ArriveDemoPlaces() { ArrivePlaces({std::begin(kMarkersPlaces), std::end(kMarkersPlaces)}); }

    void WaitForFlights() {
        // Stops after 300 steps at the latest, so a flight that does not end shows up as a failed
        // check and not as a hang. The lock is watched too, because a flight holds the camera's
        // movement.
        for (int i = 0; i < 300 && (places->IsFlying() || movement->movementLocked()); ++i) Step();
        RunFor(0.6);  // the markers' scale tweens
    }

    // Skips references whose marker is gone and gives null when no marker has the ID.
    UI_PlaceOfInterest* Marker(const std::string& id) {
        for (auto& ref : visualizer->AllPOIs())
            if (ref && ref->POI.ID == id) return ref.Get();
        return nullptr;
    }
    // The origin of a rect's local space is its pivot. The result is compared directly with the
    // camera's pixel positions, so the canvas has to use one unit for each pixel.
    static eng::Vector2 PivotOnScreen(const UI_PlaceOfInterest& marker) {
        auto* rect = marker.GetComponent<eng::RectTransform>();
        auto p = rect->LocalToWorld().MultiplyPoint3x4({0, 0, 0});
        return {p.x, p.y};
    }
    // A filter hides a marker by shrinking it, while a place without a position has its object
    // switched off. The two are independent: "nowhere" can count as shown here and still not be
    // drawn.
    static bool Shown(const UI_PlaceOfInterest& marker) {
        return marker.GetSceneObject().GetTransform().localScale.x > 0.99f;
    }
    eng::Vector2 ScreenCentre() const {
        auto* camera = FindCamera();
        return {camera->PixelWidth() / 2.0f, camera->PixelHeight() / 2.0f};
    }
    // Looked up at each call, since the camera is replaced when the map is opened again.
    eng::Camera* FindCamera() const {
        auto* map = engine->Scenes().GetSceneByName("Map");
        return map->Find("MapCamera")->GetComponent<eng::Camera>();
    }
    // Moves the camera as a locked action of the test (a flight or a user pan would).
    void MoveCameraBy(float dx, float dz) {
        // The lock is tied to a token, so one is made for this move. The order is lock, move,
        // unlock, and only then destroy the token. The step at the end lets the layer follow the
        // camera.
        auto& holder = ui->CreateRoot("Holder");
        auto& token = holder.Add<eng::RectTransform>();
        movement->LockMovement(token);
        auto at = movement->CameraPosition();
        movement->UpdateMapPos({at.x + dx, 0, at.z + dz}, token);
        movement->UnlockMovement(token);
        eng::Destroy(holder);
        Step();
    }

    hostcommon::ScratchDir dir{"map-markers-test"};
    // Owned by the geo services once SetUp has handed it over.
    eng::ScriptedLocationProvider* location = nullptr;
    eng::Scene* ui = nullptr;
    UI_ButtonsOverlay* bar = nullptr;
    UI_POIVisualizer* visualizer = nullptr;
    UI_MapPointer* pointer = nullptr;
    eng::Ref<POIManager> places;
    eng::Ref<MapCameraMovement> movement;
};

TEST_F(UI_POIVisualizerTest, MarkersSitOnTheirPlacesAndFollowThePan) {
    ArriveDemoPlaces();
    ASSERT_EQ(visualizer->AllPOIs().size(), std::size(kMarkersPlaces));
    // The second round repeats the comparison after the pan at the end of the first, so the
    // markers have to be right at two camera positions.
    for (int round = 0; round < 2; ++round) {
        for (const auto& p : kMarkersPlaces) {
            auto* marker = Marker(p.id);
            ASSERT_NE(marker, nullptr) << p.id;
            auto point = places->GetCamPOIPosition(marker->POI);
            // Places without a position have no screen point. They are covered by the next test.
            if (!point) continue;
            EXPECT_TRUE(marker->GetSceneObject().ActiveSelf()) << p.id;
            auto at = PivotOnScreen(*marker);
            EXPECT_NEAR(at.x, point->x, 0.5f) << p.id << " round " << round;
            EXPECT_NEAR(at.y, point->y, 0.5f) << p.id << " round " << round;
        }
        auto before = PivotOnScreen(*Marker("town_hall"));
        MoveCameraBy(30, -20);
        auto after = PivotOnScreen(*Marker("town_hall"));
        // If both the camera and the markers stood still, the comparisons above would pass as
        // well, so the pan has to show as a real shift in pixels.
        EXPECT_GT(std::abs(after.x - before.x) + std::abs(after.y - before.y), 10) << "the pan did not move it";
    }
}

TEST_F(UI_POIVisualizerTest, PlacesWithoutAPositionHaveNoMarkerOnTheScreen) {
    ArriveDemoPlaces();
    // One location is empty, the other has a letter inside a number. Both places still get a
    // marker object, which is kept switched off.
    for (const char* id : {"nowhere", "garbled"}) {
        auto* marker = Marker(id);
        ASSERT_NE(marker, nullptr) << id;
        EXPECT_FALSE(marker->GetSceneObject().ActiveSelf()) << id << " is drawn somewhere";
        // A pan makes the layer place its markers again, which is a moment when a switched-off one
        // could come back.
        MoveCameraBy(5, 5);
        EXPECT_FALSE(marker->GetSceneObject().ActiveSelf()) << id << " came back after a pan";
    }
    // The placeable ones are all on the screen.
    EXPECT_TRUE(Marker("town_hall")->GetSceneObject().ActiveSelf());
}

TEST_F(UI_POIVisualizerTest, AnEmptyListMakesNoMarkersAndNoFlight) {
    ArrivePlaces({});
    EXPECT_TRUE(visualizer->AllPOIs().empty());
    // A filter that matches nothing normally flies to the visitor, as the filter test shows. With
    // no places at all it must leave the camera alone.
    visualizer->FilterByPOICategory("history");
    EXPECT_FALSE(places->IsFlying());
    EXPECT_FALSE(movement->movementLocked());
    // A list that arrives after an empty one is shown.
    ArriveDemoPlaces();
    EXPECT_EQ(visualizer->AllPOIs().size(), std::size(kMarkersPlaces));
}

// An empty category and a distance of 0 mean that this filter is off. The last flag marks the
// cases where nothing matches.
struct MarkersFilterCase {
    const char* name;
    const char* category;
    float distance;
    bool favorites;
    bool hasFix;
    std::vector<std::string> shown;
    bool fliesToVisitor;
};

TEST_F(UI_POIVisualizerTest, FiltersShowWhatMatchesAndFlyToTheVisitorWhenNothingDoes) {
    // The town hall and St James are 1.1 to 1.3 km from the visitor, the others further.
    const MarkersFilterCase cases[] = {
        {"no filter", "", 0, false, true,
         {"town_hall", "st_james", "museum", "upper_gate", "stone_bridge", "riverside_park", "nowhere", "garbled"},
         false},
        {"category", "history", 0, false, true, {"town_hall", "upper_gate", "stone_bridge", "nowhere"}, false},
        {"category and distance", "history", 1.3f, false, true, {"town_hall", "upper_gate"}, false},
        {"category and distance, none", "nature", 1.0f, false, true, {}, true},
        {"distance without a fix", "", 50, false, false, {}, true},
        {"favourites", "", 0, true, true, {"museum"}, false},
        {"favourites in another category", "sacral", 0, true, true, {}, true},
    };
    ArriveDemoPlaces();
    // The one favourite, so both favourites cases turn on whether its category, "museums", passes.
    places->ToggleFavoritePOI("museum");
    // With the limit of 1.3 km, the town hall and the upper gate at about 1.14 km pass and the
    // stone bridge at about 1.35 km does not. "nowhere" matches the category but has no distance,
    // so it drops out as soon as a limit is set.
    for (const auto& c : cases) {
        if (c.hasFix)
            location->SetLocation(kMarkersVisitor);
        else
            location->ClearLocation();
        // These two fields are set first because the category call applies all three filters
        // together.
        visualizer->distanceFilter = c.distance;
        visualizer->favoritesFilter = c.favorites;
        visualizer->FilterByPOICategory(c.category);
        WaitForFlights();
        for (const auto& p : kMarkersPlaces) {
            bool expected = std::find(c.shown.begin(), c.shown.end(), p.id) != c.shown.end();
            EXPECT_EQ(Shown(*Marker(p.id)), expected) << c.name << ": " << p.id;
            // The result is also stored on the place itself, so the flag and the marker's size
            // have to agree.
            EXPECT_EQ(Marker(p.id)->POI.Active, expected) << c.name << ": " << p.id;
        }
        // Without a fix there is no visitor position to compare with, so the camera's end point is
        // checked only when there is one.
        if (c.fliesToVisitor && c.hasFix) {
            // A throwaway place at the visitor's position, so the manager can work out where on
            // the screen that point lies.
            PlaceOfInterest visitor;
            visitor.Location = kMarkersVisitor.ToText();
            auto point = places->GetCamPOIPosition(visitor);
            ASSERT_TRUE(point) << c.name;
            EXPECT_NEAR(point->x, ScreenCentre().x, 2) << c.name;
            EXPECT_NEAR(point->y, ScreenCentre().y, 2) << c.name;
            EXPECT_NEAR(places->abstractMap()->Zoom(), 17, 0.01) << c.name;
        }
        if (!c.fliesToVisitor) {
            // With matches, the camera frames the places and its zoom stays between 11 and 14,
            // give or take a hundredth. That sets it apart from the 17 of a flight to the visitor.
            EXPECT_LE(places->abstractMap()->Zoom(), 14.01) << c.name;
            EXPECT_GE(places->abstractMap()->Zoom(), 10.99) << c.name;
        }
    }
    // The distance of a place that passed the category filter is stored on it; unknown without
    // a fix.
    visualizer->favoritesFilter = false;
    visualizer->categoryFilter = "";
    location->SetLocation(kMarkersVisitor);
    visualizer->FilterByDistance(10);
    // The real distance is about 1.14 km: 0.62 km to the south and 0.96 km to the east.
    EXPECT_NEAR(Marker("town_hall")->POI.Distance, 1.2, 0.15);
    location->ClearLocation();
    visualizer->FilterByDistance(10);
    // NaN and not 0, since a zero would read as being right at the place. It needs isnan because
    // NaN does not equal itself.
    EXPECT_TRUE(std::isnan(Marker("town_hall")->POI.Distance));
}

TEST_F(UI_POIVisualizerTest, SwitchingCategoriesGoesDirectlyAndOnlyTheLastSwitchOffClears) {
    ArriveDemoPlaces();
    auto* row = ui->Find("CategoryToggles");
    auto* spawner = row->GetComponent<UI_MapTogglesSpawner>();
    std::vector<UI_MapToggle*> toggles;
    // The toggles are made by hand from the spawner's prefab and put in its group, which is what
    // lets one switch the others off.
    for (const char* id : {"history", "sacral", "nature"}) {
        POICategory category;
        category.ID = id;
        category.Name = {POICategory::kNameTable, std::string("cat_") + id + "_name"};
        auto& toggle = spawner->mapTogglePrefab(*row);
        toggle.Init(category, *visualizer, spawner->toggleGroup.Get());
        toggles.push_back(&toggle);
    }
    Step(2);  // their start: on and off once, before they act on the filter
    EXPECT_EQ(visualizer->categoryFilter, "");
    for (auto* t : toggles) {
        EXPECT_TRUE(t->IsInitialized());
        EXPECT_FALSE(t->toggle->IsOn());
    }
    std::vector<std::string> filters;  // the filter after every change of any toggle
    // Added after the toggles have started, so their first switching on and off is not recorded.
    for (auto* t : toggles) t->OnToggle.Add([&](bool) { filters.push_back(visualizer->categoryFilter); });

    toggles[0]->toggle->SetIsOn(true);
    toggles[1]->toggle->SetIsOn(true);  // turns the first off on the way
    toggles[2]->toggle->SetIsOn(true);
    // The first switch gives one entry and each later one two: the old toggle goes off with its
    // own category still set, then the new one sets its own. No empty filter appears between them,
    // so all the places do not flash up on the way.
    EXPECT_EQ(filters, (std::vector<std::string>{"history", "history", "sacral", "sacral", "nature"}));
    EXPECT_EQ(spawner->toggleGroup->ActiveToggles().size(), 1u);
    filters.clear();
    toggles[2]->toggle->SetIsOn(false);  // the only one on: the filter clears
    EXPECT_EQ(filters, (std::vector<std::string>{""}));
    WaitForFlights();
    // St James was hidden by the "nature" filter, so seeing it again shows that the clearing was
    // also applied to the markers.
    EXPECT_TRUE(Shown(*Marker("st_james")));
}

TEST_F(UI_POIVisualizerTest, ADragClosesAnOpenBoxAndAFlightDoesNot) {
    ArriveDemoPlaces();
    auto* marker = Marker("town_hall");
    marker->FocusOnPOI();  // as the search does: a flight and the box
    // Makes sure that a flight has really begun. Otherwise an open box after the wait would prove
    // nothing.
    EXPECT_TRUE(places->IsFlying() || movement->movementLocked());
    WaitForFlights();
    EXPECT_TRUE(marker->IsOpen()) << "the flight closed the box";
    // The open state and the box's size are separate, so both are checked here and again after the
    // drag.
    EXPECT_GT(marker->displayBoxTransform->GetSceneObject().GetTransform().localScale.x, 0.99f);

    // A finger drags the map from a spot with no marker or control under it.
    auto& touch = eng::TouchInput::Get();
    eng::Vector2 from{60, 300};
    // A press that lands on a control would not drag the map, so the spot is checked first.
    ASSERT_FALSE(eng::TouchInput::IsOverUI(from));
    touch.Press(1, from);
    // Each phase of the touch gets a frame of its own, so that the press, the move and the release
    // are all seen.
    Step();
    touch.Move(1, {160, 340});
    Step();
    touch.Release(1);
    Step();
    EXPECT_FALSE(marker->IsOpen()) << "the drag left the box open";
    // The state changes with the drag, but the box still needs this time to shrink.
    RunFor(0.6);
    EXPECT_LT(marker->displayBoxTransform->GetSceneObject().GetTransform().localScale.x, 0.01f);
}

TEST_F(UI_POIVisualizerTest, ANameHeldTwiceFocusesBothAndTheSecondFlightIsDropped) {
    ArrivePlaces({{"town_hall", "49.61942,15.55831", "history"}, {"town_hall_2", "49.62077,15.55948", "history"}});
    auto* first = Marker("town_hall");
    auto* second = Marker("town_hall_2");
    second->Set(second->POI, false, visualizer, movement.Get());
    std::vector<std::string> focused;
    places->OnPlaceOfInterestFocus.Add([&](const PlaceOfInterest& p) { focused.push_back(p.ID); });
    // What the search does for every marker whose name is the closest term, in order.
    first->FocusOnPOI();
    // Asked for while the first flight is still under way, which is what gets the second one
    // dropped.
    second->FocusOnPOI();
    // The focus is announced for both places, although the camera goes to the first alone. A
    // listener cannot take the event as proof that the camera will arrive there.
    EXPECT_EQ(focused, (std::vector<std::string>{"town_hall", "town_hall_2"}));
    WaitForFlights();
    auto point = places->GetCamPOIPosition(first->POI);
    ASSERT_TRUE(point);
    EXPECT_NEAR(point->x, ScreenCentre().x, 2) << "the camera did not end on the first place";
    EXPECT_NEAR(point->y, ScreenCentre().y, 2);
    // The focus on the second closed the first one's box.
    EXPECT_FALSE(first->IsOpen());
    EXPECT_TRUE(second->IsOpen());
}

TEST_F(UI_POIVisualizerTest, TheMuseumArrowSitsOnTheMuseumInsideTheSafeAreaAndPointsAtItFromTheEdge) {
    ArriveDemoPlaces();
    auto* safe = pointer->safeArea.Get();
    ASSERT_NE(safe, nullptr);
    auto* arrow = pointer->GetComponent<eng::RectTransform>();
    // The arrow carries its own place, separate from the demo list. It has a position, so the
    // point can be read without a check.
    auto museumPoint = [&] {
        auto p = places->GetCamPOIPosition(pointer->place);
        return eng::Vector2{p->x, p->y};
    };
    auto arrowAt = [&] {
        auto p = arrow->LocalToWorld().MultiplyPoint3x4({0, 0, 0});
        return eng::Vector2{p.x, p.y};
    };

    // Centring the museum brings it inside the safe area, where the arrow sits on it and is not
    // turned.
    places->FocusOnPlaceOfInterest(pointer->place);
    WaitForFlights();
    ASSERT_TRUE(pointer->IsInBounds(museumPoint()));
    EXPECT_NEAR(arrowAt().x, museumPoint().x, 0.5f);
    EXPECT_NEAR(arrowAt().y, museumPoint().y, 0.5f);
    EXPECT_NEAR(eng::Quaternion::Angle(arrow->GetSceneObject().GetTransform().localRotation, eng::Quaternion::Identity),
                0, 0.5f);

    // Three directions, each far enough to push the museum out of the safe area: along one axis,
    // along the other, and both at once.
    const eng::Vector2 pans[] = {{-600, 0}, {0, 900}, {500, -700}};
    for (auto pan : pans) {
        MoveCameraBy(pan.x, pan.y);
        // Each call turns the arrow part of the way, so it is repeated until the rotation has
        // settled.
        for (int i = 0; i < 40; ++i) pointer->UpdatePlace();  // the rotation eases in
        auto s = museumPoint();
        ASSERT_FALSE(pointer->IsInBounds(s)) << pan.x << "," << pan.y;
        auto rect = safe->WorldRect();
        // Clamping x and y separately gives the point of the rectangle nearest to the museum. If
        // the museum is off to the left at a height within the area, the arrow sits at XMin and
        // keeps the museum's y.
        eng::Vector2 nearest{std::clamp(s.x, rect.XMin(), rect.XMax()), std::clamp(s.y, rect.YMin(), rect.YMax())};
        EXPECT_NEAR(arrowAt().x, nearest.x, 0.5f) << pan.x << "," << pan.y;
        EXPECT_NEAR(arrowAt().y, nearest.y, 0.5f) << pan.x << "," << pan.y;
        // The arrow's tip (its down side) points at the museum.
        auto tip = arrow->LocalToWorld().MultiplyVector({0, -1, 0});
        eng::Vector2 toMuseum{s.x - nearest.x, s.y - nearest.y};
        // The dot product divided by both lengths is the cosine of the angle between the tip and
        // the direction to the museum, 1 when they agree. The lengths are divided out, so scale
        // and distance do not matter.
        float cosine = (tip.x * toMuseum.x + tip.y * toMuseum.y) /
                       (std::hypot(tip.x, tip.y) * std::hypot(toMuseum.x, toMuseum.y));
        // A cosine of 0.999 allows an error of about 2.6 degrees, which leaves room for the last
        // bit of easing.
        EXPECT_GT(cosine, 0.999f) << pan.x << "," << pan.y;
        // The museum's own marker stays on the museum, off the screen.
        auto* panel = pointer->poiPanel.Get();
        auto panelAt = PivotOnScreen(*panel);
        EXPECT_NEAR(panelAt.x, s.x, 0.5f);
        EXPECT_NEAR(panelAt.y, s.y, 0.5f);
        // Undoes the pan, so the next one starts from the museum in the centre again.
        MoveCameraBy(-pan.x, -pan.y);
    }
}

TEST_F(UI_POIVisualizerTest, EachOpeningOfTheMapBindsTheLayerAgain) {
    ArriveDemoPlaces();
    engine->Scenes().UnloadSceneAsync("Map");
    // Gives the unloading time to finish before the map is opened again. The layer in the "UI"
    // scene lives on and has to take up the new map.
    Step(2);
    OpenMap();
    ArrivePlaces({{"town_hall", "49.61942,15.55831", "history"}});
    ASSERT_EQ(visualizer->AllPOIs().size(), 1u);
    auto* marker = Marker("town_hall");
    // Measured on a marker made after the second opening, so the shift has to come from the new
    // camera.
    auto before = PivotOnScreen(*marker);
    MoveCameraBy(40, 0);
    auto after = PivotOnScreen(*marker);
    EXPECT_GT(std::abs(after.x - before.x), 10) << "the layer did not follow the new map's camera";
    // The tab bar applies the filters again when its pages close.
    visualizer->categoryFilter = "sacral";
    // Setting the field alone changes nothing on the screen. The marker's category is "history",
    // so it disappears once the bar has the filters applied.
    bar->ResetPages();
    WaitForFlights();
    EXPECT_FALSE(Shown(*marker));
}

}  // namespace
