// The visitor's dot over the map: on the device's screen point as the map moves and new fixes
// come, hidden without a fix or with the location service off.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "app/map/MapCameraMovement.h"
#include "app/map/POIManager.h"
#include "app/map/UI_UserLocationMarker.h"
#include "app/scenes/SceneKit.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/geo/GeoServices.h"
#include "engine/geo/MapView.h"
#include "engine/geo/ScriptedLocationProvider.h"
#include "engine/render/Camera.h"
#include "engine/ui/RectTransform.h"
#include "host/common/ScratchDir.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/MapMarkersScenes.h"

namespace {

class UI_UserLocationMarkerTest : public test::EngineFixture {
protected:
    void SetUp() override {
        auto provider = std::make_unique<eng::ScriptedLocationProvider>();
        location = provider.get();
        eng::GeoServices::Get().SetLocation(std::move(provider));
        engine->GetPlatform().persistentDataPath = dir.path().string();

        auto& scenes = engine->Scenes();
        scenes.Define("UI", [](eng::SceneBuilder&) {});
        scenes.Define("Map", [](eng::SceneBuilder& s) { test::BuildMapMarkersMapScene(s, 0.2f, 0.5f); });
        ui = &scenes.LoadScene("UI");
        test::BuildMapMarkersUi(*ui);
        auto& layer = *ui->Find("MarkerLayer");
        auto& holder = SceneKit::UiObject(layer, "UserLocation");
        auto& holderRect = *holder.GetComponent<eng::RectTransform>();
        holderRect.anchorMin = {0, 0};
        holderRect.anchorMax = {1, 1};
        marker = &holder.Add<UI_UserLocationMarker>();
        auto& dot = SceneKit::UiObject(holder, "Dot");
        auto& dotRect = *dot.GetComponent<eng::RectTransform>();
        dotRect.anchorMin = dotRect.anchorMax = {0, 0};
        dotRect.sizeDelta = {56, 56};
        marker->dot = &dot;
        Step();
        engine->Scenes().LoadSceneAsync("Map");
        RunFor(3.5);  // the manager's start-up flights
        places = ui ? engine->Scenes().GetSceneByName("Map")->Find("Map")->GetComponent<POIManager>() : nullptr;
        ASSERT_TRUE(places);
    }

    // Where the dot's centre is on the screen, and where the fix is through the map camera.
    eng::Vector2 DotOnScreen() const {
        auto* rect = marker->dot->GetComponent<eng::RectTransform>();
        auto p = rect->LocalToWorld().MultiplyPoint3x4({0, 0, 0});
        return {p.x, p.y};
    }
    eng::Vector3 FixOnScreen() const {
        return places->Camera->WorldToScreenPoint(places->abstractMap()->GeoToWorld(*location->CurrentLocation()));
    }

    hostcommon::ScratchDir dir{"user-location-marker-test"};
    eng::ScriptedLocationProvider* location = nullptr;
    eng::Scene* ui = nullptr;
    UI_UserLocationMarker* marker = nullptr;
    POIManager* places = nullptr;
};

TEST_F(UI_UserLocationMarkerTest, TheDotFollowsTheFixAndHidesWithoutOne) {
    EXPECT_FALSE(marker->IsShown()) << "no fix yet";

    location->SetLocation(eng::LatLon{49.6190, 15.5580});
    Step();
    ASSERT_TRUE(marker->IsShown());
    auto expected = FixOnScreen();
    EXPECT_NEAR(DotOnScreen().x, expected.x, 1.0f);
    EXPECT_NEAR(DotOnScreen().y, expected.y, 1.0f);

    // The visitor walks north: the dot goes up the screen with the fix.
    const float before = DotOnScreen().y;
    location->SetLocation(eng::LatLon{49.6195, 15.5580});
    Step();
    EXPECT_GT(DotOnScreen().y, before + 5);
    expected = FixOnScreen();
    EXPECT_NEAR(DotOnScreen().y, expected.y, 1.0f);

    // The map moves under it (a flight of the manager): the dot stays on the fix.
    places->FocusOnAll();
    RunFor(1);
    expected = FixOnScreen();
    EXPECT_NEAR(DotOnScreen().x, expected.x, 1.0f);
    EXPECT_NEAR(DotOnScreen().y, expected.y, 1.0f);

    location->SetEnabled(false);
    Step();
    EXPECT_FALSE(marker->IsShown()) << "location service off";
}

}  // namespace
