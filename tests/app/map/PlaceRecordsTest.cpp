// The place record, the favourites file and the device's position.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "app/map/PlaceOfInterest.h"
#include "app/map/UserLocationTarget.h"
#include "app/map/UserMapData.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/SceneObject.h"
#include "engine/geo/GeoServices.h"
#include "host/common/ScratchDir.h"
#include "tests/support/EngineFixture.h"

namespace {

// Checks three pieces below the place manager: turning a database record into a place, keeping the
// favourites in a file, and measuring distances from the visitor. The record tests vary one text
// at a time and look at the result or the error. The favourites tests compare the file byte for
// byte with what was toggled, after normal saves, damaged input, failed writes and killed writers.
// The position tests load a small scene and feed fixes through a scripted location provider.
std::string PlaceRecordsRead(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The ID and the two position texts vary, the rest is fixed, so a refused record can be traced to
// them. The optionals keep a missing field apart from an empty one.
DB_POI PlaceRecordsPoi(std::string id, std::optional<std::string> location, std::optional<std::string> ar) {
    DB_POI r;
    r.ID = std::move(id);
    r.Name = "poi_name";
    r.Description = "poi_text";
    r.CategoryID = "history";
    r.Location = std::move(location);
    r.ARLocation = std::move(ar);
    r.WebLink = "https://brodec.example/x";
    r.ImageID = "poi_img";
    return r;
}

}  // namespace

TEST(PlaceOfInterestTest, CopiesTheRecordAndRefersToTheCloudTexts) {
    auto poi = PlaceOfInterest::FromRecord(PlaceRecordsPoi("town_hall", "49.61942,15.55831", "0.12,0.48"));
    ASSERT_TRUE(poi);
    EXPECT_EQ(poi->ID, "town_hall");
    // The record carries keys, not finished texts; the place pairs them with the cloud table so
    // that they can be shown in the current language.
    EXPECT_EQ(poi->Name, eng::LocalizedString("CloudLocalization", "poi_name"));
    EXPECT_EQ(poi->Description, eng::LocalizedString("CloudLocalization", "poi_text"));
    EXPECT_EQ(poi->CategoryID, "history");
    EXPECT_EQ(poi->WebLink, "https://brodec.example/x");
    EXPECT_EQ(poi->ImageID, "poi_img");
    EXPECT_TRUE(poi->Active);
    EXPECT_FLOAT_EQ(poi->ARLocation.x, 0.12f);
    EXPECT_FLOAT_EQ(poi->ARLocation.y, 0.48f);
    ASSERT_TRUE(poi->VectorLocation());
    EXPECT_DOUBLE_EQ(poi->VectorLocation()->latitude, 49.61942);
    EXPECT_DOUBLE_EQ(poi->VectorLocation()->longitude, 15.55831);
}

// A missing or blank text means no AR position and gives 0,0. Any other text must be two finite
// numbers, or the whole record is refused.
TEST(PlaceOfInterestTest, ArPositionTexts) {
    struct Case {
        std::optional<std::string> text;
        bool converts;
        float x, y;
    };
    // 1e99 is a number but does not fit a float. The last text would have the value 1 after its
    // 200 zeros, so it is refused for its length and not for its value.
    const Case cases[] = {
        {std::nullopt, true, 0, 0},
        {"", true, 0, 0},
        {"  ", true, 0, 0},
        {" 12.5 , -3 ", true, 12.5f, -3},
        {"1e2,+4", true, 100, 4},
        {"12.5", false, 0, 0},
        {"12.5;3", false, 0, 0},
        {"a,b", false, 0, 0},
        {"1,2,3", false, 0, 0},
        {",", false, 0, 0},
        {"nan,1", false, 0, 0},
        {"inf,1", false, 0, 0},
        {"1e99,1", false, 0, 0},
        {"1," + std::string(200, '0') + "1", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.value_or("<none>"));
        std::string error;
        // The map location is a good one throughout, so a refusal can come from the AR text alone.
        auto poi = PlaceOfInterest::FromRecord(PlaceRecordsPoi("p", "49.6,15.5", c.text), &error);
        ASSERT_EQ(poi.has_value(), c.converts) << error;
        if (c.converts) {
            EXPECT_EQ(poi->ARLocation.x, c.x);
            EXPECT_EQ(poi->ARLocation.y, c.y);
        } else {
            // The error has to name the field, as it is what tells which part of the record was
            // bad.
            EXPECT_NE(error.find("AR position"), std::string::npos) << error;
        }
    }
}

TEST(PlaceOfInterestTest, MissingOrAbsurdCoordinatesHaveNoPosition) {
    // Latitude ends at 90 and longitude at 180, so 91 and 181 are just outside. Unlike a bad AR
    // text, none of these refuses the record.
    for (std::optional<std::string> text :
         {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("49.6"),
          std::optional<std::string>("91,15"), std::optional<std::string>("49.6,181"),
          std::optional<std::string>("nan,nan"), std::optional<std::string>("north,east"),
          std::optional<std::string>(std::string(5000, '9'))}) {
        SCOPED_TRACE(text.value_or("<none>"));
        auto poi = PlaceOfInterest::FromRecord(PlaceRecordsPoi("p", text, ""));
        ASSERT_TRUE(poi) << "a place without a position is still a place of the list";
        EXPECT_FALSE(poi->VectorLocation());
    }
}

class UserMapDataTest : public ::testing::Test {
protected:
    hostcommon::ScratchDir dir{"user-map-data-test"};
    // Must stay below dir: members are initialised in the order they are declared, and this path
    // is built from the folder.
    std::filesystem::path file = dir / "UserMapData";
    std::shared_ptr<eng::LogCapture> log = eng::LogCapture::Install();
};

TEST_F(UserMapDataTest, TheFileHoldsTheIdsInTheOrderAddedAndADoubleToggleRestoresIt) {
    auto data = UserMapData::LoadOrCreate(file);
    EXPECT_TRUE(data.FavoritePOIs.empty());
    EXPECT_EQ(PlaceRecordsRead(file), R"({"FavoritePOIs":[]})") << "a missing file is created at once";

    // Toggle returns true when the ID was added and false when it was removed. It changes the list
    // in memory; the file follows with Save.
    EXPECT_TRUE(data.Toggle("a"));
    EXPECT_TRUE(data.Toggle("b"));
    ASSERT_TRUE(data.Save(file));
    EXPECT_EQ(PlaceRecordsRead(file), R"({"FavoritePOIs":["a","b"]})");
    const auto before = PlaceRecordsRead(file);

    EXPECT_TRUE(data.Toggle("unknown-id"));
    ASSERT_TRUE(data.Save(file));
    EXPECT_FALSE(data.Toggle("unknown-id"));
    ASSERT_TRUE(data.Save(file));
    // The whole text is compared, so a change in the order of the other IDs would show too.
    EXPECT_EQ(PlaceRecordsRead(file), before);

    EXPECT_FALSE(data.Toggle("a"));
    EXPECT_FALSE(data.Contains("a"));
    EXPECT_TRUE(data.Contains("b"));
    ASSERT_TRUE(data.Save(file));
    // Loads again from the disk, so the check does not lean on the object that did the saving.
    auto again = UserMapData::LoadOrCreate(file);
    EXPECT_EQ(again.FavoritePOIs, std::vector<std::string>{"b"});
    EXPECT_TRUE(again.Contains("b"));
    EXPECT_TRUE(log->Texts(eng::LogLevel::Error).empty());
}

TEST_F(UserMapDataTest, ADamagedFileIsKeptAsideAndTheListStartsEmpty) {
    // The list covers a missing key, a text cut short, wrong types at each level, an ID of 300
    // characters and a file above the size limit. Several are valid JSON, so parsing alone does
    // not make a file acceptable.
    const std::string damaged[] = {
        "",
        "{}",
        R"({"FavoritePOIs":["a","b")",
        R"({"FavoritePOIs":"a"})",
        R"({"FavoritePOIs":[1,2]})",
        R"(["a","b"])",
        R"({"FavoritePOIs":[["a"]]})",
        R"({"FavoritePOIs":[")" + std::string(300, 'x') + R"("]})",
        std::string(UserMapData::kMaxFileBytes + 10, ' '),
        "\x00\x01\x02garbage",
    };
    for (const auto& text : damaged) {
        SCOPED_TRACE(text.substr(0, 40));
        // Removes the copy left by the previous round; otherwise it could be mistaken for this
        // round's.
        std::filesystem::remove(dir / "UserMapData.damaged");
        { std::ofstream(file, std::ios::binary | std::ios::trunc) << text; }
        log->Clear();
        auto data = UserMapData::LoadOrCreate(file);
        EXPECT_TRUE(data.FavoritePOIs.empty());
        EXPECT_EQ(PlaceRecordsRead(dir / "UserMapData.damaged"), text) << "the damaged file is kept as it was";
        // After the damaged text is put aside, a new empty list is written at once, just as for a
        // missing file.
        EXPECT_EQ(PlaceRecordsRead(file), R"({"FavoritePOIs":[]})");
        EXPECT_TRUE(log->ContainsSubstring("cannot be read")) << ::testing::PrintToString(log->Texts());
    }
}

TEST_F(UserMapDataTest, RepeatedIdsKeepTheirFirstPlaceAndOtherKeysAreIgnored) {
    { std::ofstream(file) << R"({"FavoritePOIs":["b","a","b"],"Later":1})"; }
    auto data = UserMapData::LoadOrCreate(file);
    EXPECT_EQ(data.FavoritePOIs, (std::vector<std::string>{"b", "a"}));
    // With the repeat dropped on loading, one toggle is enough to remove the ID; a second b left
    // in the list would still count as a favourite.
    EXPECT_FALSE(data.Toggle("b"));
    EXPECT_EQ(data.FavoritePOIs, std::vector<std::string>{"a"});
}

TEST_F(UserMapDataTest, AFailedWriteLeavesTheOldFile) {
    UserMapData data;
    data.Toggle("a");
    ASSERT_TRUE(data.Save(file));
    data.Toggle("b");
    // Without write permission on the folder no new file can be made in it, though the existing
    // one stays readable for the comparison.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    bool saved = data.Save(file);
    // Restored before any check, so that the blocked folder below can be created and the scratch
    // folder can be cleared away. That is why the result is kept in a variable first.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
    if (::geteuid() != 0) {  // root writes through the folder's mode
        EXPECT_FALSE(saved);
        EXPECT_TRUE(log->ContainsSubstring("could not be written"));
        EXPECT_EQ(PlaceRecordsRead(file), R"({"FavoritePOIs":["a"]})");
    }
    // A folder in the file's place cannot be replaced by a file.
    auto blocked = dir / "blocked";
    // The inner folder makes the target non-empty and serves as proof afterwards that nothing was
    // removed.
    std::filesystem::create_directories(blocked / "inside");
    EXPECT_FALSE(data.Save(blocked));
    EXPECT_TRUE(std::filesystem::is_directory(blocked / "inside"));
}

// A writer killed at any moment leaves the old list or the new one, never a torn file.
TEST_F(UserMapDataTest, AWriterKilledMidWriteLeavesAValidList) {
    // The fixed seed gives the same series of delays in each run; the moment of the kill still
    // depends on the scheduler.
    std::mt19937 random(12345);
    std::vector<std::string> ids;
    // The IDs grow by about seven characters each, up to 281 for the last, which stays below the
    // 300 that is refused as damage. The file's length changes with each save, so a torn write
    // would show.
    for (int i = 0; i < 40; ++i) ids.push_back("place_" + std::to_string(i) + std::string(static_cast<size_t>(i) * 7, 'x'));
    // The rounds share one file, so each writer starts from whatever the previous kill left there.
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        ::fflush(nullptr);
        // The writer tells when its first save is done: on a slow machine the kill could otherwise
        // come before the file was ever written.
        int started[2];
        ASSERT_EQ(::pipe(started), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(started[0]);
            UserMapData data = UserMapData::LoadOrCreate(file);
            // The child never leaves this loop, so it cannot return into the test framework and
            // run the remaining tests a second time.
            for (std::size_t i = 0;; ++i) {
                data.Toggle(ids[i % ids.size()]);
                data.Save(file);
                // One byte after the first save is enough; the loop then goes on saving until the
                // signal comes.
                if (i == 0) {
                    const char one = 1;
                    [[maybe_unused]] auto written = ::write(started[1], &one, 1);
                    ::close(started[1]);
                }
            }
        }
        ::close(started[1]);
        char one = 0;
        // The parent has closed its own writing end by now. If it were still open, the read would
        // wait forever for a child that died early instead of returning 0.
        const auto got = ::read(started[0], &one, 1);  // 0 when the writer died first
        ::close(started[0]);
        EXPECT_EQ(got, 1) << "the writer saved once";
        // Waits 2 to 15 ms so that the kill falls at different points of the save cycle.
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(2000, 15000)(random)));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        // Collects the child, so it is certainly gone before the file is read.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer must die by the signal";

        auto text = PlaceRecordsRead(file);
        ASSERT_FALSE(text.empty()) << "the file exists from the first start on";
        // With exceptions turned off a torn text gives a discarded value, which is not an object,
        // so the assertion below fails and prints the text.
        auto doc = nlohmann::json::parse(text, nullptr, false);
        ASSERT_TRUE(doc.is_object() && doc.size() == 1 && doc["FavoritePOIs"].is_array()) << text;
        log->Clear();
        auto data = UserMapData::LoadOrCreate(file);
        EXPECT_FALSE(std::filesystem::exists(dir / "UserMapData.damaged")) << text;
        // Loading must not drop or reorder anything, so writing the list out again gives the same
        // bytes.
        EXPECT_EQ(data.ToJson(), text);
        EXPECT_TRUE(log->Texts(eng::LogLevel::Error).empty());
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos)
                << "a killed writer's temporary file is removed at the next start: " << entry.path();
    }
}

class UserLocationTargetTest : public test::EngineFixture {
protected:
    // The museums are set while the scene is being built, before the target runs its first frame.
    // The pointer is filled in by that builder, so it is used after the load and one step.
    UserLocationTarget& Make(std::vector<std::string> museumLocations = {}) {
        UserLocationTarget* target = nullptr;
        engine->Scenes().Define("Map", [&](eng::SceneBuilder& scene) {
            target = &scene.Object("UserLocation").Add<UserLocationTarget>();
            for (auto& text : museumLocations) {
                PlaceOfInterest museum;
                museum.Location = text;
                target->museums.push_back(museum);
            }
        });
        engine->Scenes().LoadScene("Map");
        Step();
        return *target;
    }
    eng::ScriptedLocationProvider& Location() { return *eng::GeoServices::Get().Scripted(); }
};

TEST_F(UserLocationTargetTest, DistancesAreNaNUntilTheFirstFixThenKilometres) {
    auto& target = Make();
    EXPECT_EQ(UserLocationTarget::Instance, &target);
    EXPECT_FALSE(target.HasFix());
    EXPECT_FALSE(target.GetLocation());
    // Without a fix the distance is NaN, not 0, which would claim that the visitor stands at the
    // place.
    EXPECT_TRUE(std::isnan(target.GetDistance({49.6194, 15.5583})));

    ASSERT_TRUE(Location().SetLocation(eng::LatLon{49.6194, 15.5583}));
    EXPECT_TRUE(target.HasFix());
    ASSERT_TRUE(target.GetLocation());
    // One hundredth of a degree of latitude is 1.112 km.
    EXPECT_NEAR(target.GetDistance({49.6294, 15.5583}), 1.112, 0.002);
    ASSERT_TRUE(Location().SetLocation(eng::LatLon{49.6294, 15.5583}));
    EXPECT_NEAR(target.GetDistance({49.6294, 15.5583}), 0, 1e-9) << "later fixes move the visitor";
    // Latitude 95 does not exist, so the answer is NaN even with a fix.
    EXPECT_TRUE(std::isnan(target.GetDistance({95, 15.5583})));
}

TEST_F(UserLocationTargetTest, IsInMuseum) {
    // The first two texts give no position and must be passed over without hiding the real museum
    // behind them.
    auto& target = Make({"", "not a place", "49.6194, 15.5583"});
    // The range is in kilometres: 0.002 degrees north is 0.222 and inside, 0.004 degrees is 0.445
    // and outside.
    target.museumRange = 0.3;
    // Service on, no fix yet: nowhere.
    EXPECT_FALSE(target.IsInMuseum());
    Location().SetLocation(eng::LatLon{49.6214, 15.5583});  // 222 m north
    EXPECT_TRUE(target.IsInMuseum());
    Location().SetLocation(eng::LatLon{49.6234, 15.5583});  // 445 m north
    EXPECT_FALSE(target.IsInMuseum());
    // The last fix still lies outside the range, so the change of the answer comes from the
    // service being off.
    Location().SetEnabled(false);
    EXPECT_TRUE(target.IsInMuseum()) << "with the service off the visitor counts as in the museum";
}

TEST_F(UserLocationTargetTest, AFixFromBeforeTheMapOpenedCounts) {
    // Set before the scene exists, so the target has to ask for the current fix when it starts;
    // waiting for the next change would leave it without one.
    Location().SetLocation(eng::LatLon{49.6194, 15.5583});
    auto& target = Make();
    EXPECT_TRUE(target.HasFix());
    EXPECT_NEAR(target.GetDistance({49.6194, 15.5583}), 0, 1e-9);
}
