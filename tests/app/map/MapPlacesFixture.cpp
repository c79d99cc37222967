/*
 * Runs the map's places against a real server process on the local machine. One server serves the
 * whole suite, from import files written to a scratch directory before it starts, while each test
 * gets its own data directory, string tables and map scene. SetUp prepares these but loads no
 * scene: a test calls Build, or BuildAndLoad to wait for the data as well, and only then are the
 * component pointers and the other helpers usable. Because the server outlives the tests, SetUp
 * also clears the hooks an earlier test has set on it.
 */
#include "tests/app/map/MapPlacesFixture.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <sstream>

#include "app/foundation/DependencyFiller.h"
#include "engine/l10n/LocalizationSystem.h"
#include "engine/net/HttpClient.h"

namespace map_test {

namespace {

// The first three places have usable map coordinates, the tower without a position for AR. The
// others cover bad data: bad_ar has words where its AR numbers belong, nowhere has no coordinates,
// and absurd lies outside the valid range, with a latitude above 90 and a longitude above 180. The
// names and texts are keys into the string tables.
constexpr const char* kMapPlaces = R"([
  {"name": "poi_town_hall_name", "text": "poi_town_hall_text", "category": "history", "coordinates": "49.61942,15.55831", "arCoordinates": "0.12,0.48", "web_link": "https://brodec.example/radnice", "id": "town_hall", "image_id": "poi_town_hall"},
  {"name": "poi_st_james_name", "text": "poi_st_james_text", "category": "sacral", "coordinates": "49.62010,15.55690", "arCoordinates": "0.31,0.40", "web_link": "https://brodec.example/jakub", "id": "st_james", "image_id": "poi_st_james"},
  {"name": "poi_tower_name", "text": "poi_tower_text", "category": "views", "coordinates": "49.62300,15.56100", "arCoordinates": "", "web_link": "https://brodec.example/vez", "id": "tower", "image_id": "poi_tower"},
  {"name": "poi_bad_ar_name", "text": "poi_bad_ar_text", "category": "history", "coordinates": "49.61800,15.55500", "arCoordinates": "left,up", "web_link": "", "id": "bad_ar", "image_id": ""},
  {"name": "poi_nowhere_name", "text": "poi_nowhere_text", "category": "nature", "coordinates": "", "arCoordinates": "", "web_link": "", "id": "nowhere", "image_id": ""},
  {"name": "poi_absurd_name", "text": "poi_absurd_text", "category": "nature", "coordinates": "123.4,999", "arCoordinates": "", "web_link": "", "id": "absurd", "image_id": ""}
])";

// Both arguments are pasted in without escaping, so entries has to be a valid list of JSON objects
// already.
std::string MapPlacesTable(const std::string& code, const std::string& entries) {
    return R"({"format":1,"collection":"CloudLocalization","locale":")" + code + R"(","entries":[)" + entries + "]}";
}

// A file that cannot be opened gives an empty string and no error, which is why the caller checks
// for that.
std::string MapPlacesDemoFile(const std::string& name) {
    std::ifstream in(std::filesystem::path(museum_test::SourceDir()) / "demo" / "db" / name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

// Shared by all tests of the suite, so a change a test makes on the server is seen by the ones
// after it.
std::unique_ptr<museum_test::ScratchDir> MapPlacesFixture::scratch;
std::unique_ptr<museum_test::ServerProcess> MapPlacesFixture::server;
test::SuiteSetup MapPlacesFixture::suite;

void MapPlacesFixture::SetUpTestSuite() {
    // An ASSERT inside the lambda leaves only the lambda. SetUp therefore asks suite.Check()
    // before each test and goes no further when that is false.
    suite.Run([] {
        scratch = std::make_unique<museum_test::ScratchDir>();
        scratch->Write("key.txt", std::string(kPlacesApiKey) + "\n");
        scratch->Write("data/local/Debug/catalog_muzeum.json", "{}");
        scratch->Write("db/poi_content.json", kMapPlaces);
        auto categories = MapPlacesDemoFile("poi_categories.json");
        ASSERT_FALSE(categories.empty());
        scratch->Write("db/poi_categories.json", categories);
        scratch->Write("db/localizations.json", R"([{"key": "unused", "language": "en", "content": "x"}])");
        // Started last, because its arguments point at the files written above. The --test-hooks
        // switch belongs to the /_test/hooks address that AddHooks and SetUp call.
        server = std::make_unique<museum_test::ServerProcess>(
            scratch->path(),
            std::vector<std::string>{"--role", "local", "--db", (*scratch / "museum.db").string(), "--import-dir",
                                     (*scratch / "db").string(), "--data", (*scratch / "data").string(),
                                     "--api-key-file", (*scratch / "key.txt").string(), "--test-hooks"},
            // The server is not under test: its HTTP library is not instrumented for the
            // ThreadSanitizer.
            std::map<std::string, std::string>{{"TSAN_OPTIONS", "report_bugs=0"}});
        std::string error;
        ASSERT_TRUE(server->Start(error)) << error;
    });
}

void MapPlacesFixture::TearDownTestSuite() {
    // Null when the setup failed before the server was created.
    if (server) {
        // Fetched before the server is stopped, so a bad exit code can be reported together with
        // what the server wrote.
        std::string serverLog = server->Log();
        EXPECT_EQ(server->Stop(), 0) << serverLog;
    }
    // The server goes before the directory that holds its database and files.
    server.reset();
    scratch.reset();
}

std::string MapPlacesFixture::BaseUrl() { return "http://127.0.0.1:" + std::to_string(server->port()); }

// The ASSERTs end only this function. A test that must not go on without its hooks has to check
// for a failure itself.
void MapPlacesFixture::AddHooks(const std::string& json) {
    httplib::Client control("127.0.0.1", server->port());
    auto result = control.Post("/_test/hooks", json, "application/json");
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200) << result->body;
}

void MapPlacesFixture::SetUp() {
    if (!suite.Check()) return;
    if (server) {
        httplib::Client control("127.0.0.1", server->port());
        auto cleared = control.Delete("/_test/hooks");
        ASSERT_TRUE(cleared);
    }
    // A new directory for each test, so preferences, cached files and favourites do not carry
    // over.
    dir = std::make_unique<hostcommon::ScratchDir>("map-places-test");
    auto& platform = engine->GetPlatform();
    platform.persistentDataPath = dir->path().string();
    platform.cachePath = (*dir / "cache").string();
    UseRigScreen(*engine);
    engine->GetPrefs().Open(*dir / "prefs.json");
    // Lists two locales and starts in Czech. The file name "cloud" is combined with a locale code,
    // which gives the cloud.cs.json and cloud.en.json set below.
    tables->Set("localization.json", R"({"format":1,"locales":[{"code":"cs","name":"Čeština"},{"code":"en","name":"English"}],
        "startupLocale":"cs","stringTables":[{"collection":"CloudLocalization","file":"cloud"}]})");
    // The key poi_bad_ar_name is left out of both tables, so that place has no translated name.
    tables->Set("cloud.cs.json", MapPlacesTable("cs", R"({"key":"poi_town_hall_name","value":"Radnice"},
        {"key":"poi_st_james_name","value":"Kostel svatého Jakuba"},
        {"key":"poi_tower_name","value":"ŽIŽKOVA VĚŽ"},
        {"key":"poi_nowhere_name","value":"Studánka"},
        {"key":"poi_absurd_name","value":"Hvězdárna"})"));
    tables->Set("cloud.en.json", MapPlacesTable("en", R"({"key":"poi_town_hall_name","value":"Town Hall"},
        {"key":"poi_st_james_name","value":"St James Church"},
        {"key":"poi_tower_name","value":"Zizka Tower"},
        {"key":"poi_nowhere_name","value":"Spring"},
        {"key":"poi_absurd_name","value":"Observatory"})"));
    // Comes after the tables are set, since it reads them.
    ASSERT_TRUE(eng::LocalizationSystem::Get().Configure(tables));
}

void MapPlacesFixture::TearDown() {
    engine.reset();  // ends the client's transfers before the next test
}

// The builder callback fills in database, location and places while the scene is loading, so they
// are null or stale before LoadScene. Without the server the database is never given an address.
void MapPlacesFixture::Build(bool withServer) {
    engine->Scenes().Define("Map", [this](eng::SceneBuilder& s) {
        BuildMapSceneRig(s, rig, [this](eng::SceneObject& root) {
            root.Add<DependencyFiller>().SCOPE = "Map";
            database = &root.CreateChild("Database").Add<DatabaseManager>();
            location = &root.CreateChild("UserLocation").Add<UserLocationTarget>();
            places = &root.CreateChild("Places").Add<POIManager>();
            places->mapManager = rig.manager;
            places->mapMovement = rig.movement;
            places->Camera = rig.camera;
            places->focusTime = 1;
            places->focusZoomLevel = 17;
        });
    });
    engine->Scenes().LoadScene("Map");
    if (withServer) {
        ASSERT_TRUE(server) << "this suite runs without the server";
        database->Init(BaseUrl(), kPlacesApiKey);
    }
}

void MapPlacesFixture::BuildAndLoad() {
    Build();
    // Waits for both lists, because having the places does not mean that the categories have
    // arrived.
    ASSERT_TRUE(RunUntil([&] { return places->HasPOIData() && !places->POICategories().empty(); }))
        << ::testing::PrintToString(log->Texts());
}

// Needs Build to have run, as it uses the scene's root and the database.
POIManagerAR& MapPlacesFixture::StartArManager() {
    auto& ar = rig.root->CreateChild("PlacesAR").Add<POIManagerAR>();
    ar.DatabaseManager = database;
    return ar;
}

// The code has to be one of the two configured in SetUp, cs or en.
void MapPlacesFixture::SelectLocale(const std::string& code) {
    auto& l10n = eng::LocalizationSystem::Get();
    l10n.SetSelectedLocale(l10n.GetLocale(code));
}

std::string MapPlacesFixture::FavoritesText() const {
    // Read in binary so the text is exactly what is on disk. A file that does not exist yet gives
    // an empty string.
    std::ifstream in(FavoritesFile(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Returns a pointer into the manager's own list, valid only until that list changes, or null when
// no place has the id.
const PlaceOfInterest* MapPlacesFixture::Place(const std::string& id) const {
    for (const auto& poi : places->POIs)
        if (poi.ID == id) return &poi;
    return nullptr;
}

}  // namespace map_test
