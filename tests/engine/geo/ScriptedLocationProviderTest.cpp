/*
 * Drives a location provider by hand and checks what its listeners, its stored position and the
 * log make of each call. The fixture subscribes before a test starts and gathers the announced
 * fixes in a vector, so a test can compare what SetLocation returned with what was really
 * announced. Storing and announcing are separate steps: while the service is off a fix is stored
 * silently, and switching it on announces the latest one.
 */
#include "engine/geo/ScriptedLocationProvider.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "engine/core/LogCapture.h"

namespace {

using eng::LatLon;
using eng::ScriptedLocationProvider;

struct ScriptedLocationFixture : ::testing::Test {
    ScriptedLocationFixture() {
        // Through the interface, as the map reads it.
        eng::LocationProvider& provider = location;
        // The members are constructed before this body runs, so fixes can be captured here
        // although it is declared after location.
        provider.LocationUpdated.Add([this](const LatLon& fix) { fixes.push_back(fix); });
    }
    ScriptedLocationProvider location;
    std::vector<LatLon> fixes;
    std::shared_ptr<eng::LogCapture> capture = eng::LogCapture::Install();
};

TEST_F(ScriptedLocationFixture, EachFixIsAnnouncedInOrder) {
    EXPECT_TRUE(location.IsLocationServiceEnabled());
    EXPECT_FALSE(location.CurrentLocation());  // no fix yet: unknown, not (0, 0)
    EXPECT_TRUE(location.SetLocation(LatLon{50.0865, 14.4114}));
    EXPECT_TRUE(location.SetLocation(" 50.0870, 14.4200 "));
    ASSERT_EQ(fixes.size(), 2u);
    EXPECT_EQ(fixes[0], (LatLon{50.0865, 14.4114}));
    EXPECT_EQ(fixes[1], (LatLon{50.0870, 14.4200}));
    EXPECT_EQ(location.CurrentLocation(), (LatLon{50.0870, 14.4200}));
    location.ClearLocation();
    EXPECT_FALSE(location.CurrentLocation());
}

TEST_F(ScriptedLocationFixture, BadPositionsChangeNothingAndAreLogged) {
    ASSERT_TRUE(location.SetLocation(LatLon{50.0865, 14.4114}));
    // Drops the announcement of the good fix above; an empty vector further down then proves that
    // the bad positions were silent.
    fixes.clear();
    EXPECT_FALSE(location.SetLocation(LatLon{std::numeric_limits<double>::quiet_NaN(), 14}));
    EXPECT_FALSE(location.SetLocation(LatLon{95, 14}));
    EXPECT_FALSE(location.SetLocation("50.1; 14.4"));
    EXPECT_TRUE(fixes.empty());
    EXPECT_EQ(location.CurrentLocation(), (LatLon{50.0865, 14.4114}));
    EXPECT_TRUE(capture->Contains(eng::LogLevel::Warning,
                                  "[GEO] The scripted location ignores a position: the latitude 95 is outside -90..90"));
    EXPECT_TRUE(capture->Contains(
        eng::LogLevel::Warning,
        "[GEO] The scripted location ignores \"50.1; 14.4\": \"50.1; 14.4\" has no comma between latitude and longitude"));
}

TEST_F(ScriptedLocationFixture, SwitchedOffItKeepsFixesAndAnnouncesTheLastWhenBackOn) {
    location.SetEnabled(false);
    EXPECT_FALSE(location.IsLocationServiceEnabled());
    EXPECT_TRUE(location.SetLocation(LatLon{50.1, 14.4}));
    EXPECT_TRUE(location.SetLocation(LatLon{50.2, 14.5}));
    // Both calls returned true, so accepting a fix does not depend on the service being on.
    EXPECT_TRUE(fixes.empty());
    location.SetEnabled(true);
    // One announcement for two stored fixes: 50.1, 14.4 was overwritten while the service was off
    // and is not replayed.
    ASSERT_EQ(fixes.size(), 1u);
    EXPECT_EQ(fixes[0], (LatLon{50.2, 14.5}));
    location.SetEnabled(true);  // already on: nothing new to announce
    EXPECT_EQ(fixes.size(), 1u);

    ScriptedLocationProvider off(false);
    off.SetEnabled(true);  // on without a fix: nothing to announce
    EXPECT_FALSE(off.CurrentLocation());
}

}  // namespace
