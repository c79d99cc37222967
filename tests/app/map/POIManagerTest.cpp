// The place manager: the places from the database, favourites, the search terms and the camera
// flights.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iostream>

#include "app/map/POIManager.h"
#include "engine/geo/GeoServices.h"
#include "engine/l10n/LocalizationSystem.h"
#include "engine/l10n/UnicodeText.h"
#include "tests/app/map/MapPlacesFixture.h"

namespace {

using map_test::MapPlacesFixture;

// Drives a place manager frame by frame and checks what it leaves behind: the zoom and centre of
// the view, the owner of the camera lock, the log and the favourites file. The flight tests run
// without a server and hand their places in directly, so a wrong end position can be put down to
// the flight. The data tests build with the database and must wait with RunUntil, because places,
// categories and search terms arrive in later frames. A flight starts from a screen point or a
// group of places, takes the movement lock, runs over several frames and gives the lock back at
// its end.
PlaceOfInterest PoiTestPlace(const std::string& id, const std::string& location) {
    PlaceOfInterest poi;
    poi.ID = id;
    poi.Location = location;
    return poi;
}

// Has no behaviour of its own; it gives the movement lock an owner that is not the place manager.
class CameraHolder : public eng::Behaviour {};

// Flights without a database: the places are given by the test.
class POIManagerFlightTest : public MapPlacesFixture {
protected:
    // Hides the fixture's suite functions by name, since gtest calls the ones it finds on the test
    // class. Both are emptied as a pair, so nothing is torn down that was not set up.
    static void SetUpTestSuite() {}  // no server
    static void TearDownTestSuite() {}
    void SetUp() override {
        MapPlacesFixture::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so the failure has
        // to be asked for here before the rig is used.
        if (HasFatalFailure()) return;
        Build(false);
        Step(2);
        ASSERT_TRUE(rig.movement->IsInitialized());
        // Without a client the manager's start must log this error. It is asserted before the log
        // is cleared, so that the tests which demand an empty error log count just what their
        // flights wrote.
        ASSERT_TRUE(log->Contains(eng::LogLevel::Error, "DatabaseManager: Client is not initialized"));
        log->Clear();  // the places never come here
    }
    // Frames until the flight has ended (at most `frames`); the number it took.
    int FlyOut(int frames = 600) {
        for (int i = 1; i <= frames; ++i) {
            Step();
            if (!places->IsFlying()) return i;
        }
        return -1;
    }
};

TEST_F(POIManagerFlightTest, AFlightZoomsFirstMovesInItsSecondHalfAndEndsOnThePlace) {
    const auto target = PoiTestPlace("target", "49.6230, 15.5650");
    // FocusOnPosition takes a point on the screen, not coordinates, so the place is first
    // projected through the current view. The result is empty for a place without a position.
    auto screen = places->GetCamPOIPosition(target);
    ASSERT_TRUE(screen);
    places->FocusOnPosition(*screen, 16);
    ASSERT_TRUE(places->IsFlying());
    // The manager itself is the lock's owner while it flies.
    EXPECT_EQ(rig.movement->Locker(), places);
    Step();  // the re-anchor: nothing seen changes
    const auto start = rig.CameraPosition();
    // The first step may change the camera's numbers but not the picture: the place must still be
    // within a pixel of where it was before the flight. The start position is read after this step
    // for the same reason.
    auto onScreen = rig.ScreenOf(*target.VectorLocation());
    EXPECT_NEAR(onScreen.x, screen->x, 1);
    EXPECT_NEAR(onScreen.y, screen->y, 1);

    // focusTime 1 s, 60 frames, a straight curve: the zoom runs to frame 48, the movement from 31.
    struct Frame {
        float zoom;
        eng::Vector3 camera;
    };
    std::vector<Frame> frames;
    // The limit of 62 is one more than the longest accepted flight, so a flight that does not end
    // fails the size check below instead of looping on.
    for (int i = 0; i < 62 && places->IsFlying(); ++i) {
        Step();
        frames.push_back({rig.View().Zoom(), rig.CameraPosition()});
    }
    // 60 frames of 1/60 s, one more where the sum of the steps falls short of 1.
    ASSERT_GE(frames.size(), 60u);
    ASSERT_LE(frames.size(), 61u);
    EXPECT_FALSE(places->IsFlying());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i + 1);
        // Frame i is recorded after its step, so index 0 stands for t = 1/60 and index 59 for t =
        // 1. The cap holds a possible 61st frame at 1.
        const float t = std::min(1.0f, static_cast<float>(i + 1) / 60.0f);
        // The zoom goes from 15 to 16 within the first 0.8 of the flight, which is a slope of 1 /
        // 0.8 = 1.25. Index 23 has t = 0.4 and zoom 15.5; index 47 has t = 0.8 and must already be
        // at 16. The small margin puts that boundary frame in the second branch despite float
        // rounding.
        if (t < 0.8f - 1e-4f) EXPECT_NEAR(frames[i].zoom, 15 + 1.25f * t, 2e-3);
        else EXPECT_NEAR(frames[i].zoom, 16, 1e-4);
        // Up to index 29, where t = 0.5, the camera must stand still. The margin keeps that frame
        // on the resting side.
        if (t <= 0.5f + 1e-4f) {
            EXPECT_NEAR(frames[i].camera.x, start.x, 1e-3);
            EXPECT_NEAR(frames[i].camera.z, start.z, 1e-3);
        }
    }
    // Index 40 is t = 41/60, about 0.68, well inside the moving half. Without this check a camera
    // that jumped at the very end would pass.
    EXPECT_GT(std::abs(frames[40].camera.x - start.x), 1) << "the camera moves in the second half";
    const auto end = rig.CameraPosition();
    // The camera ends over the world's origin, and the screen checks below show the place in the
    // middle of the picture, so both have to agree.
    EXPECT_NEAR(end.x, 0, 1e-4);
    EXPECT_NEAR(end.z, 0, 1e-4);
    // The lock must be free as soon as the flight is over, or the visitor could not move the map.
    EXPECT_FALSE(rig.movement->movementLocked());
    onScreen = rig.ScreenOf(*target.VectorLocation());
    EXPECT_NEAR(onScreen.x, map_test::kScreenWidth / 2, 1);
    EXPECT_NEAR(onScreen.y, map_test::kScreenHeight / 2, 1);
    EXPECT_TRUE(log->Texts(eng::LogLevel::Error).empty()) << ::testing::PrintToString(log->Texts());
}

TEST_F(POIManagerFlightTest, FocusOnPOIsZoomsByTheNorthSouthSpread) {
    struct Case {
        double span;
        float zoom;
    };
    const Case cases[] = {{0.002, 14}, {0.004, 14}, {0.037, 12.5f}, {0.07, 11}, {0.2, 11}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.span);
        log->Clear();
        // The eastern place widens the box to 15.55 to 15.59, so its centre is 15.57 while the
        // zoom stays as it was. The last two have no valid position and must be left out of the
        // box; counting them would move the centre.
        std::vector<PlaceOfInterest> group{PoiTestPlace("a", "49.6100, 15.5500"),
                                           PoiTestPlace("b", eng::LatLon{49.61 + c.span, 15.552}.ToText()),
                                           PoiTestPlace("far east", "49.6100, 15.5900"),  // east-west is not counted
                                           PoiTestPlace("nowhere", ""), PoiTestPlace("absurd", "123, 999")};
        places->FocusOnPOIs(group);
        ASSERT_GT(FlyOut(), 0);
        EXPECT_NEAR(rig.View().Zoom(), c.zoom, 2e-3);
        auto logged = log->Texts(eng::LogLevel::Info);
        auto line = std::find_if(logged.begin(), logged.end(),
                                 [](const std::string& l) { return l.rfind("Calculated Zoom Level: ", 0) == 0; });
        ASSERT_NE(line, logged.end());
        // The prefix is 23 characters long, so the number starts at index 23. The logged value has
        // to agree with the zoom really reached.
        EXPECT_NEAR(std::stof(line->substr(23)), c.zoom, 2e-3);
        // The starting zoom is 15 for the first case alone; the later ones start from the zoom of
        // the case before, so the condition lets them pass.
        EXPECT_TRUE(log->Contains(eng::LogLevel::Info, "Current Zoom: 15") || c.span != 0.002);
        // The box's centre ends under the screen's centre.
        auto centre = rig.GeoAt({map_test::kScreenWidth / 2, map_test::kScreenHeight / 2});
        // For a spread of 0.07 the middle is 49.645.
        EXPECT_NEAR(centre.latitude, 49.61 + c.span / 2, 1e-5);
        EXPECT_NEAR(centre.longitude, 15.57, 1e-5);
    }
}

// A flight from a zoom a few float steps off its target: most of its zoom steps change nothing,
// and a step that changes the zoom again after such a step must not re-anchor the map at the
// first screen point once the camera has moved away from it.
TEST_F(POIManagerFlightTest, AFlightFromAlmostItsTargetZoomStillEndsOnThePlace) {
    const float targetZoom = 11;
    // Floats near 11 lie about 9.5e-7 apart, so this start is some 16 steps away from the target.
    // Spread over the 48 zooming frames, about two frames in three leave the zoom as it is.
    const float startZoom = targetZoom + 1.5e-5f;
    rig.View().SetCenterZoom(rig.View().Center(), startZoom);
    const auto target = PoiTestPlace("target", "49.6300, 15.5640");
    auto screen = places->GetCamPOIPosition(target);
    ASSERT_TRUE(screen);
    places->FocusOnPosition(*screen, targetZoom);
    ASSERT_GT(FlyOut(), 0);
    EXPECT_FLOAT_EQ(rig.View().Zoom(), targetZoom);
    auto centre = rig.GeoAt({map_test::kScreenWidth / 2, map_test::kScreenHeight / 2});
    // An anchor taken again at the old screen point would show up here as a shifted centre, even
    // though the zoom is right.
    EXPECT_NEAR(centre.latitude, 49.6300, 1e-5);
    EXPECT_NEAR(centre.longitude, 15.5640, 1e-5);
}

// Announcing a place and flying to it are separate: the event is raised for the place although the
// lock belongs to someone else. The two framing calls announce nothing, so exactly one ID is
// expected.
TEST_F(POIManagerFlightTest, AFlightAskedForWhileTheCameraIsTakenIsDroppedButThePlaceIsAnnounced) {
    auto& other = rig.root->CreateChild("OtherAnimation").Add<CameraHolder>();
    rig.movement->LockMovement(other);
    std::vector<std::string> announced;
    places->OnPlaceOfInterestFocus.Add([&](const PlaceOfInterest& poi) { announced.push_back(poi.ID); });
    log->Clear();
    places->FocusOnPlaceOfInterest(PoiTestPlace("town_hall", "49.61942,15.55831"));
    places->FocusOnAll();
    places->FocusOnPOIs({PoiTestPlace("town_hall", "49.61942,15.55831")});
    Step(5);
    EXPECT_EQ(announced, std::vector<std::string>{"town_hall"});
    EXPECT_FALSE(places->IsFlying());
    // The refused flights must neither take over the lock nor release it for its owner.
    EXPECT_EQ(rig.movement->Locker(), &other);
    EXPECT_TRUE(log->Texts(eng::LogLevel::Error).empty()) << ::testing::PrintToString(log->Texts());
    EXPECT_FLOAT_EQ(rig.View().Zoom(), 15);
}

// Ten frames in, the manager holds the lock itself. The first flight must finish at its own zoom
// of 18; the second is neither queued nor blended in, which would end at or near 12.
TEST_F(POIManagerFlightTest, ASecondFlightDuringOneIsDropped) {
    places->FocusOnPosition({500, 1000, 200}, 18);
    Step(10);
    places->FocusOnPosition({100, 100, 200}, 12);
    ASSERT_GT(FlyOut(), 0);
    EXPECT_NEAR(rig.View().Zoom(), 18, 1e-4);
    EXPECT_TRUE(log->Texts(eng::LogLevel::Error).empty()) << ::testing::PrintToString(log->Texts());
}

TEST_F(POIManagerFlightTest, FramingAllBeforeThePlacesArriveOrWithoutPlacesDoesNothing) {
    log->Clear();
    places->FocusOnAll();
    EXPECT_FALSE(places->IsFlying());
    EXPECT_TRUE(log->Contains(eng::LogLevel::Info, "POIManager: the places have not arrived yet; nothing to show"));
    // Giving the manager a list moves it on from the message about places not yet arrived to the
    // one about missing positions. Latitude 91 is beyond the pole, so it counts as no position,
    // just like the empty text.
    places->POIs = {PoiTestPlace("nowhere", ""), PoiTestPlace("absurd", "91, 15")};
    places->FocusOnAll();
    EXPECT_FALSE(places->IsFlying());
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning, "POIManager: no place has a position on the map; nothing to show"));
    places->FocusOnPOIs({});
    EXPECT_FALSE(places->IsFlying());
    // A request with nothing to frame must return before it takes the lock, since no flight would
    // follow to release it.
    EXPECT_FALSE(rig.movement->movementLocked());
    EXPECT_FALSE(places->GetCenterPosition());
}

TEST_F(POIManagerFlightTest, TheCameraIsGivenBackWhenTheManagerGoesMidFlight) {
    places->FocusOnPosition({500, 1500, 200}, 18);
    Step(10);
    ASSERT_TRUE(rig.movement->movementLocked());
    // A lock left behind by a destroyed manager would freeze the map for good. The manager is gone
    // after this call, so the check goes through the rig alone.
    eng::Destroy(places->GetSceneObject());
    Step(2);
    EXPECT_FALSE(rig.movement->movementLocked());
}

// A request without a fix is logged and forgotten, not kept for later; the second call is what
// starts the flight, to zoom 17.
TEST_F(POIManagerFlightTest, MyLocationNeedsAFix) {
    log->Clear();
    places->FocusOnMyLocation();
    EXPECT_FALSE(places->IsFlying());
    EXPECT_TRUE(log->ContainsSubstring("not known yet"));
    eng::GeoServices::Get().Scripted()->SetLocation(eng::LatLon{49.6160, 15.5600});
    places->FocusOnMyLocation();
    ASSERT_GT(FlyOut(), 0);
    EXPECT_NEAR(rig.View().Zoom(), 17, 1e-4);
    auto centre = rig.GeoAt({map_test::kScreenWidth / 2, map_test::kScreenHeight / 2});
    EXPECT_NEAR(centre.latitude, 49.6160, 1e-5);
    EXPECT_NEAR(centre.longitude, 15.5600, 1e-5);
}

TEST_F(POIManagerFlightTest, WithoutThePlacesTheFirstOverviewIsSkippedAndTheViewStillGoesToTheVisitor) {
    eng::GeoServices::Get().Scripted()->SetLocation(eng::LatLon{49.6160, 15.5600});
    // The waits fence in the start-up: no skip by 10.2 s, the skip by 10.7 s, then the visitor's
    // flight two seconds after it, between 12.2 and 12.7 s. A flight lasts about one second, so it
    // is still running when looked at after 12.8 s.
    RunFor(10.2);
    EXPECT_FALSE(places->IsFlying()) << "no overview while the places may still come";
    EXPECT_FALSE(log->ContainsSubstring("the first overview is skipped"));
    RunFor(0.5);
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning, "POIManager: the places have not arrived; the first overview is skipped"));
    EXPECT_FALSE(places->IsFlying());
    RunFor(2.1);
    EXPECT_TRUE(places->IsFlying()) << "two seconds later the view goes to the visitor";
    ASSERT_GT(FlyOut(), 0);
    EXPECT_NEAR(rig.View().Zoom(), 17, 1e-4);
}

TEST_F(POIManagerFlightTest, AFavouriteToggleWritesTheWholeFileAndTellsTheScreens) {
    EXPECT_EQ(FavoritesText(), R"({"FavoritePOIs":[]})") << "created at start";
    int toggles = 0;
    places->OnFavoriteToggle.Add([&] { ++toggles; });
    places->ToggleFavoritePOI("a");
    places->ToggleFavoritePOI("b");
    EXPECT_EQ(FavoritesText(), R"({"FavoritePOIs":["a","b"]})");
    EXPECT_TRUE(places->IsPOIFavorite(PoiTestPlace("a", "")));
    EXPECT_FALSE(places->IsPOIFavorite(PoiTestPlace("c", "")));
    places->ToggleFavoritePOI("c");
    places->ToggleFavoritePOI("c");
    // Adding and removing the same ID brings back the exact earlier text. Each of the four toggles
    // raises the event, including the one that removes.
    EXPECT_EQ(FavoritesText(), R"({"FavoritePOIs":["a","b"]})");
    EXPECT_EQ(toggles, 4);
}

// With the database.
class POIManagerDataTest : public MapPlacesFixture {};

TEST_F(POIManagerDataTest, ThePlacesArriveWithoutTheDamagedOneAndWithThoseThatHaveNoPosition) {
    int fetched = 0, categories = 0;
    Build();
    // The handlers are attached before the wait begins; an event raised earlier would not be
    // counted and the wait would run out. Requiring exactly one of each also catches a double
    // load.
    places->OnPOIDataFetched.Add([&] { ++fetched; });
    places->OnPOICategoriesFetched.Add([&] { ++categories; });
    ASSERT_TRUE(RunUntil([&] { return fetched == 1 && categories == 1; })) << ::testing::PrintToString(log->Texts());
    EXPECT_EQ(places->POIs.size(), static_cast<std::size_t>(map_test::kPlacesListed));
    EXPECT_TRUE(log->Contains("POI Data loaded - Count: " + std::to_string(map_test::kPlacesListed)));
    EXPECT_TRUE(log->ContainsSubstring("the place \"bad_ar\" is left out"));
    // A damaged AR text drops the whole record, while a missing or absurd location keeps the place
    // in the list without a position.
    EXPECT_EQ(Place("bad_ar"), nullptr);
    ASSERT_NE(Place("nowhere"), nullptr);
    ASSERT_NE(Place("absurd"), nullptr);
    EXPECT_FALSE(Place("nowhere")->VectorLocation());
    EXPECT_FALSE(Place("absurd")->VectorLocation());
    EXPECT_EQ(places->POICategories().size(), 5u);
    // The box around all of them is the box around the three with a position.
    eng::Vector3 size;
    ASSERT_TRUE(places->GetCenterPosition(places->POIs, size));
    // In this box x is the span of latitude, 0.00358 degrees, and z the span of longitude, 0.0041.
    EXPECT_NEAR(size.x, 49.623 - 49.61942, 1e-5);
    EXPECT_NEAR(size.z, 15.561 - 15.5569, 1e-5);
    // The search terms are filled separately from the places, so their count needs its own wait.
    EXPECT_TRUE(RunUntil([&] { return places->GetFuzzySearchTermsCount() == map_test::kPlacesListed; }));
}

TEST_F(POIManagerDataTest, TheFirstOverviewWaitsForLatePlacesThenTheViewGoesToTheVisitor) {
    // Delays the answer with the places by 1.5 s, so that the manager has frames in which it could
    // fly too early.
    AddHooks(R"({"path": "/find", "delayMs": 1500})");
    eng::GeoServices::Get().Scripted()->SetLocation(eng::LatLon{49.6205, 15.5570});
    Build();
    // Starts above the zooms used here, so the first reading replaces it. The minimum has to be
    // gathered inside the waits, because the overview is over by the time they return.
    float lowest = 99;
    bool flewBeforeThePlaces = false;
    ASSERT_TRUE(RunUntil([&] {
        if (!places->HasPOIData() && places->IsFlying()) flewBeforeThePlaces = true;
        if (rig.View().IsInitialized()) lowest = std::min(lowest, rig.View().Zoom());
        return places->HasPOIData();
    }));
    EXPECT_FALSE(flewBeforeThePlaces);
    ASSERT_TRUE(RunUntil([&] {
        lowest = std::min(lowest, rig.View().Zoom());
        return std::abs(rig.View().Zoom() - 17) < 1e-4 && !places->IsFlying();
    })) << rig.View().Zoom();
    // By the rule of FocusOnPOIs these places, 0.00358 degrees apart, would give zoom 14; the
    // overview of all uses 11 instead.
    EXPECT_NEAR(lowest, 11, 1e-3) << "the overview of all places ran at zoom 11";
    auto centre = rig.GeoAt({map_test::kScreenWidth / 2, map_test::kScreenHeight / 2});
    EXPECT_NEAR(centre.latitude, 49.6205, 1e-5);
    EXPECT_NEAR(centre.longitude, 15.5570, 1e-5);
}

TEST_F(POIManagerDataTest, TheSearchUsesTheNamesOfTheCurrentLanguageOnly) {
    BuildAndLoad();
    ASSERT_TRUE(RunUntil([&] { return places->GetFuzzySearchTermsCount() == map_test::kPlacesListed; }));
    EXPECT_EQ(places->FuzzySearchClosest("radnce"), "radnice");
    // The query must be lower-cased beyond ASCII to match, and part of a name is enough to find
    // the longer one.
    EXPECT_EQ(places->FuzzySearchClosest("ŽIŽKOVA"), "žižkova věž") << "lower-cased by Unicode's rules";
    SelectLocale("en");
    ASSERT_TRUE(RunUntil([&] { return places->GetFuzzySearchTermsCount() == map_test::kPlacesListed; }));
    EXPECT_EQ(places->FuzzySearchClosest("town hal"), "town hall");
    EXPECT_EQ(places->FuzzySearchClosest("Radnice"), places->FuzzySearchClosest("Radnice"));
    // The search returns the closest term even for a poor match, so Czech queries still get an
    // answer. That answer must be an English name; a Czech one would mean that old terms survived
    // the change of language.
    for (const char* czech : {"radnice", "studánka", "žižkova věž", "hvězdárna"}) {
        SCOPED_TRACE(czech);
        auto found = places->FuzzySearchClosest(czech);
        ASSERT_TRUE(found);
        EXPECT_TRUE(*found == "town hall" || *found == "st james church" || *found == "zizka tower" ||
                    *found == "spring" || *found == "observatory")
            << *found;
    }
    SelectLocale("cs");
    ASSERT_TRUE(RunUntil([&] { return places->GetFuzzySearchTermsCount() == map_test::kPlacesListed; }));
    EXPECT_EQ(places->FuzzySearchClosest("studanka"), "studánka");
}

TEST_F(POIManagerDataTest, TheArManagerStartedLaterReadsTheFavouritesOfTheMapMode) {
    BuildAndLoad();
    places->ToggleFavoritePOI("town_hall");
    places->ToggleFavoritePOI("tower");
    auto& ar = StartArManager();
    ASSERT_TRUE(RunUntil([&] { return ar.POIs.size() == static_cast<std::size_t>(map_test::kPlacesOnTheArMap); }));
    EXPECT_TRUE(log->Contains("POI Data loaded - Count: " + std::to_string(map_test::kPlacesOnTheArMap)));
    EXPECT_TRUE(log->ContainsSubstring("POIManagerAR: the place \"bad_ar\" is left out"));
    ASSERT_TRUE(ar.Favorites().Contains("town_hall"));
    EXPECT_EQ(ar.Favorites().FavoritePOIs, (std::vector<std::string>{"town_hall", "tower"}));
    // A missing AR text is read as 0,0, so a zero here would mean that a place without an AR
    // position got onto the AR map.
    for (const auto& poi : ar.POIs) EXPECT_NE(poi.ARLocation.x, 0) << poi.ID;
    // Both keep each other's changes.
    ar.ToggleFavoritePOI("st_james");
    // The map's manager loaded its list before the other added st_james. Removing the tower must
    // not write that older list back, so st_james has to be in the file.
    places->ToggleFavoritePOI("tower");
    EXPECT_EQ(FavoritesText(), R"({"FavoritePOIs":["town_hall","st_james"]})");
}

TEST_F(POIManagerDataTest, ADamagedFavouritesFileStartsAnEmptyListAndIsKeptAside) {
    // Must be written before the build, as the manager reads the file when it starts. The text
    // breaks off inside the array.
    std::ofstream(FavoritesFile()) << R"({"FavoritePOIs":["town_hall",)";
    BuildAndLoad();
    EXPECT_TRUE(places->Favorites().FavoritePOIs.empty());
    EXPECT_TRUE(std::filesystem::exists(dir->path() / "UserMapData.damaged"));
    ASSERT_NE(Place("town_hall"), nullptr);
    // The ID readable in the broken text is not rescued; the toggle below therefore adds it
    // instead of removing it.
    EXPECT_FALSE(places->IsPOIFavorite(*Place("town_hall")));
    places->ToggleFavoritePOI("town_hall");
    EXPECT_EQ(FavoritesText(), R"({"FavoritePOIs":["town_hall"]})");
}

TEST_F(POIManagerDataTest, AnEmptyListGivesNoPlacesNoTermsAndNoFlight) {
    AddHooks(R"({"path": "/find", "status": 200, "body": "[]"})");
    Build();
    // An empty list counts as arrived, which is why the log later says that there are no places
    // and not that they are still awaited.
    ASSERT_TRUE(RunUntil([&] { return places->HasPOIData(); })) << ::testing::PrintToString(log->Texts());
    EXPECT_TRUE(places->POIs.empty());
    EXPECT_TRUE(log->Contains("POI Data loaded - Count: 0"));
    EXPECT_EQ(places->GetFuzzySearchTermsCount(), 0);
    EXPECT_FALSE(places->FuzzySearchClosest("radnice"));
    // The start-up's overview finds nothing to frame.
    ASSERT_TRUE(RunUntil([&] { return log->Contains(eng::LogLevel::Info, "POIManager: there are no places to show"); }));
    EXPECT_FALSE(places->IsFlying());
    EXPECT_FALSE(rig.movement->movementLocked());
}

TEST_F(POIManagerDataTest, AVeryLongQueryIsCutBeforeItIsCompared) {
    BuildAndLoad();
    ASSERT_TRUE(RunUntil([&] { return places->GetFuzzySearchTermsCount() == map_test::kPlacesListed; }));
    std::string query = "radnice";
    while (query.size() < 10000) query += " radnice";
    const auto cut = eng::UnicodeText::Truncate(query, POIManager::kMaxQueryCharacters);
    EXPECT_EQ(places->FuzzySearchClosest(query), places->FuzzySearchClosest(cut));
    // Two empty results would also be equal, so a real match is asked for separately.
    EXPECT_TRUE(places->FuzzySearchClosest(query));
}

}  // namespace
