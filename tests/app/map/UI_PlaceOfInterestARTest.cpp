// The AR map's place markers: where a marker lands between the printed map's corners (by its
// geographic text or by its pixel on the printed map's picture), what an unreadable position
// does, and the rule that one box is open at a time and a second tap closes it.

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "app/map/UI_PlaceOfInterestAR.h"
#include "engine/core/LogCapture.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/RectTransform.h"
#include "tests/support/EngineFixture.h"

namespace {

// Checks where map markers land on an 822 by 614 overlay whose origin is its centre, and how their
// boxes open and close. The static conversions are called directly with table rows, while the
// marker tests build real objects under a shared overlay and drive them through Set and
// OnClickMarker. Box animations need frames to pass before a size can be checked. The open marker
// is held in the static LastOpened, which outlives a single test, so the tap test resets it at its
// end.
struct ARPlaceCase {
    const char* name;
    std::string location;
    eng::Vector2 expected;
};

class UI_PlaceOfInterestARTest : public test::EngineFixture {
protected:
    // Builds a marker with its box as a child. The box starts at size zero, the same size the
    // tests expect of a closed box, and the 0.1 s animation finishes well within the 0.3 s the
    // tests run after a tap.
    UI_PlaceOfInterestAR& Marker(const std::string& name) {
        auto& object = overlay->CreateChild(name);
        object.Add<eng::RectTransform>();
        auto& box = object.CreateChild("Box");
        auto& boxRect = box.Add<eng::RectTransform>();
        boxRect.sizeDelta = {0, 0};
        auto& marker = object.Add<UI_PlaceOfInterestAR>();
        marker.displayBoxTransform = &boxRect;
        marker.animationDuration = 0.1f;
        return marker;
    }
    eng::Vector2 BoxSize(UI_PlaceOfInterestAR& marker) { return marker.displayBoxTransform->sizeDelta; }

    eng::Scene& LoadOverlayScene() {
        engine->Scenes().Define("ARMap", [](eng::SceneBuilder&) {});
        return engine->Scenes().LoadScene("ARMap");
    }
    // Initialisers run in declaration order after the base constructor, so the engine must already
    // exist there, and scene must stay declared before overlay, whose initialiser uses it.
    eng::Scene* scene = &LoadOverlayScene();
    eng::SceneObject* overlay = [this] {
        auto& root = scene->CreateRoot("Overlay");
        // Half of this size, 411 by 307, gives the corner coordinates expected throughout, with y
        // growing upwards.
        root.Add<eng::RectTransform>().sizeDelta = {822, 614};
        return &root;
    }();
};

// The corners span 14.388292 to 14.438287 in longitude and 50.070366 to 50.094250 in latitude. The
// centre row is their mean: (50.070366 + 50.094250) / 2 = 50.082308.
TEST_F(UI_PlaceOfInterestARTest, GeographicPositionsLandBetweenThePrintedMapsCorners) {
    const ARPlaceCase cases[] = {
        {"top left corner", "50.094250, 14.388292", {-411, 307}},
        {"bottom right corner", "50.070366,14.438287", {411, -307}},
        {"centre", "50.082308, 14.4132895", {0, 0}},
        {"top right corner, padded", "  50.094250 ,  14.438287  ", {411, 307}},
        // Half the map's width west of its left edge: a whole half-width (411) further left.
        {"west of the map keeps going", "50.082308, 14.3632945", {-822, 0}},
    };
    for (const auto& c : cases) {
        auto at = UI_PlaceOfInterestAR::RemapCoordinates(c.location);
        EXPECT_NEAR(at.x, c.expected.x, 0.05f) << c.name;
        EXPECT_NEAR(at.y, c.expected.y, 0.05f) << c.name;
    }
}

TEST_F(UI_PlaceOfInterestARTest, APositionIsReadTheSameUnderADecimalCommaLocale) {
    // A locale whose decimal separator is a comma must not change how "50.094250" is read.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because a later setlocale call may overwrite the string that the returned pointer
    // refers to.
    std::string saved = old ? old : "C";
    bool switched = std::setlocale(LC_NUMERIC, "cs_CZ.UTF-8") || std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    auto at = UI_PlaceOfInterestAR::RemapCoordinates("50.094250, 14.388292");
    // Restored before the checks, so the changed locale does not reach later tests.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_NEAR(at.x, -411, 0.05f);
    EXPECT_NEAR(at.y, 307, 0.05f);
    if (!switched) GTEST_LOG_(INFO) << "no decimal-comma locale installed; read under the C locale only";
}

TEST_F(UI_PlaceOfInterestARTest, UnreadablePositionsGoToTheCentreWithAWarning) {
    // Covers missing and surplus parts, words, a latitude beyond 90, a wrong separator and an
    // overlong number.
    const char* bad[] = {"", "50.09", "50,09,14", "north, east", "95.0, 14.4", "50.09;14.39",
                         "50.0942500000000000000000000000000000000000000000000000000000000000001, 14.38"};
    for (const char* text : bad) {
        // Cleared for each text, otherwise the warning from an earlier one would satisfy the
        // check.
        log->Clear();
        auto at = UI_PlaceOfInterestAR::RemapCoordinates(text);
        EXPECT_EQ(at.x, 0) << text;
        EXPECT_EQ(at.y, 0) << text;
        EXPECT_TRUE(log->ContainsSubstring("cannot be read")) << text;
    }
}

TEST_F(UI_PlaceOfInterestARTest, PixelsOfThePrintedMapsPictureMapOntoTheOverlay) {
    const ARPlaceCase cases[] = {
        {"top left pixel", "", {-411, 307}},
        {"bottom right pixel", "", {411, -307}},
        {"centre pixel", "", {0, 0}},
    };
    // Matched to the cases by index. Pixel y grows downwards, so pixel 0 maps to +307 and pixel
    // 574 to -307.
    const eng::Vector2 pixels[] = {{0, 0}, {765, 574}, {382.5f, 287}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        auto at = UI_PlaceOfInterestAR::GetARCoordinates(pixels[i]);
        EXPECT_NEAR(at.x, cases[i].expected.x, 1e-3f) << cases[i].name;
        EXPECT_NEAR(at.y, cases[i].expected.y, 1e-3f) << cases[i].name;
    }
    EXPECT_DOUBLE_EQ(UI_PlaceOfInterestAR::Remap(5, 0, 10, 100, 200), 150);
    // Input outside the source range is extrapolated, also onto a falling target range: -5 lies
    // half a range before 0, giving 200 + 50 = 250.
    EXPECT_DOUBLE_EQ(UI_PlaceOfInterestAR::Remap(-5, 0, 10, 200, 100), 250);
}

TEST_F(UI_PlaceOfInterestARTest, SetPlacesTheMarkerByTheChosenPosition) {
    auto& marker = Marker("Marker");
    PlaceOfInterest poi;
    poi.ID = "clock";
    // The text names the bottom right corner and the pixel below the top left one, so the result
    // shows which of the two Set used; its last argument chooses the pixel.
    poi.Location = "50.070366, 14.438287";
    poi.ARLocation = {0, 0};
    marker.Set(poi, false, false);
    auto* rect = marker.GetComponent<eng::RectTransform>();
    EXPECT_NEAR(rect->anchoredPosition.x, 411, 0.05f);
    EXPECT_NEAR(rect->anchoredPosition.y, -307, 0.05f);
    marker.Set(poi, false, true);
    EXPECT_NEAR(rect->anchoredPosition.x, -411, 1e-3f);
    EXPECT_NEAR(rect->anchoredPosition.y, 307, 1e-3f);
}

TEST_F(UI_PlaceOfInterestARTest, OneBoxIsOpenAtATimeAndASecondTapClosesIt) {
    auto& a = Marker("A");
    auto& b = Marker("B");
    Step();
    const eng::Vector2 open = UI_PlaceOfInterestAR::kOpenBoxSize;

    a.OnClickMarker();
    RunFor(0.3);
    EXPECT_EQ(UI_PlaceOfInterestAR::LastOpened.Get(), &a);
    EXPECT_EQ(BoxSize(a), open);
    EXPECT_TRUE(a.POI.Active);
    // The open marker is drawn above the others.
    EXPECT_EQ(a.GetSceneObject().SiblingIndex(), overlay->ChildCount() - 1);

    b.OnClickMarker();  // closes A, opens B
    RunFor(0.3);
    EXPECT_EQ(UI_PlaceOfInterestAR::LastOpened.Get(), &b);
    EXPECT_EQ(BoxSize(a), eng::Vector2(0, 0));
    EXPECT_FALSE(a.POI.Active);
    EXPECT_EQ(BoxSize(b), open);

    b.OnClickMarker();  // the second tap on B closes it and opens nothing
    RunFor(0.3);
    EXPECT_EQ(UI_PlaceOfInterestAR::LastOpened.Get(), nullptr);
    EXPECT_EQ(BoxSize(b), eng::Vector2(0, 0));
    // A was open before B, and closing B must not bring it back.
    EXPECT_EQ(BoxSize(a), eng::Vector2(0, 0));

    // Destroyed right after the tap, before any frame has run its opening animation.
    a.OnClickMarker();
    eng::Destroy(a.GetSceneObject());
    Step();
    // A destroyed marker is not left as the open one.
    EXPECT_EQ(UI_PlaceOfInterestAR::LastOpened.Get(), nullptr);
    b.OnClickMarker();
    RunFor(0.3);
    EXPECT_EQ(BoxSize(b), open);
    // B is still open here, and the static would otherwise carry it into the next test.
    UI_PlaceOfInterestAR::LastOpened.Reset();
}

}  // namespace
