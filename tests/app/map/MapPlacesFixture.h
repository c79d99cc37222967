#pragma once
// The map scene with its place managers and what they reach: a real museum-server holding a small
// town's places (good ones, one with a damaged AR position, ones without or with absurd
// coordinates) and the demo categories, the content database, and the place names in Czech and
// English ("CloudLocalization"). Without a server (`withServer` false) the database is never
// initialized, so the places never arrive.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "app/data/DatabaseManager.h"
#include "app/map/POIManager.h"
#include "app/map/POIManagerAR.h"
#include "app/map/UserLocationTarget.h"
#include "engine/l10n/MemoryTableSource.h"
#include "host/common/ScratchDir.h"
#include "tests/app/map/MapSceneRig.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/RunFramesUntil.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/SuiteSetup.h"

namespace map_test {

inline constexpr const char* kPlacesApiKey = "map-tests-key-0123456789";
// The places the server holds, by id; "bad_ar" is left out of every list.
inline constexpr int kPlacesOnTheServer = 6;
inline constexpr int kPlacesListed = 5;
inline constexpr int kPlacesOnTheArMap = 2;

class MapPlacesFixture : public test::EngineFixture {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Loads the map scene; the managers start in the next frame.
    void Build(bool withServer = true);
    // Build, then frames until the places and the categories have come.
    void BuildAndLoad();
    // Adds a POIManagerAR to the map scene at run time (a second manager started later).
    POIManagerAR& StartArManager();

    template <class F>
    bool RunUntil(F done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        return test::RunFramesUntil(*engine, std::move(done), limit);
    }
    void SelectLocale(const std::string& code);
    static void AddHooks(const std::string& json);
    static std::string BaseUrl();

    std::filesystem::path FavoritesFile() const { return dir->path() / "UserMapData"; }
    std::string FavoritesText() const;
    const PlaceOfInterest* Place(const std::string& id) const;

    std::shared_ptr<eng::MemoryTableSource> tables = std::make_shared<eng::MemoryTableSource>();
    std::unique_ptr<hostcommon::ScratchDir> dir;
    MapSceneRig rig;
    DatabaseManager* database = nullptr;
    POIManager* places = nullptr;
    UserLocationTarget* location = nullptr;

    static std::unique_ptr<museum_test::ScratchDir> scratch;
    static std::unique_ptr<museum_test::ServerProcess> server;
    static test::SuiteSetup suite;
};

}  // namespace map_test
