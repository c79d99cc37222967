// The developer map toggle: the marker's colour for each stored value, and a press that flips the
// value, writes it to the preferences file and asks the app to quit, read back by the next start.

#include "app/content/MapOverride.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Platform.h"
#include "engine/core/PreferenceStore.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/ui/UIImage.h"
#include "host/common/ScratchDir.h"
#include "tests/support/EngineFixture.h"

namespace {

class MapOverrideTest : public test::EngineFixture {
protected:
    // A start of the app on the same preferences file, with the toggle's object inactive.
    void Start() {
        engine.reset();
        engine = std::make_unique<eng::Engine>();
        engine->GetPrefs().Open(scratch / "prefs.json");
        engine->Scenes().Define("Map", [](eng::SceneBuilder&) {});
        auto& scene = engine->Scenes().LoadScene("Map");
        holder = &scene.CreateRoot("Override");
        holder->SetActive(false);
        image = &holder->Add<eng::UIImage>();
        toggle = &holder->Add<MapOverride>();
        toggle->marker = image;
    }
    eng::Color32 Colour() const { return eng::Color32(image->color); }

    hostcommon::ScratchDir scratch{"map-override-test"};
    eng::SceneObject* holder = nullptr;
    eng::UIImage* image = nullptr;
    MapOverride* toggle = nullptr;
};

TEST_F(MapOverrideTest, TheMarkerIsGreenOnlyWhenTheValueIsOne) {
    struct Case {
        int stored;  // -1: not stored
        eng::Color32 colour;
    };
    const std::vector<Case> cases = {{-1, {106, 0, 0, 255}}, {0, {106, 0, 0, 255}}, {1, {51, 193, 7, 255}},
                                     {2, {106, 0, 0, 255}}};
    for (const auto& c : cases) {
        Start();
        if (c.stored >= 0) eng::Prefs::SetInt("MapOverride", c.stored);
        holder->SetActive(true);
        EXPECT_EQ(Colour(), c.colour) << c.stored;
    }
}

TEST_F(MapOverrideTest, APressFlipsTheStoredValueAndQuits) {
    const std::vector<int> expected = {1, 0, 1};
    for (int value : expected) {
        Start();
        holder->SetActive(true);
        EXPECT_FALSE(eng::Platform::QuitRequested());
        toggle->OnPress();
        EXPECT_TRUE(eng::Platform::QuitRequested());
        EXPECT_EQ(eng::Prefs::GetInt("MapOverride", -1), value);
    }
    // What the last press wrote is on disk: a fresh start shows it.
    Start();
    holder->SetActive(true);
    EXPECT_EQ(Colour(), MapOverride::kOnColour);
}

}  // namespace
