// The map demo visit end to end: the places come from the cloud's database and the map's tiles
// from its tile route; the visitor walks, pans, pinches, filters, orders the list by name in Czech,
// keeps a favourite, searches with a typo, opens the details with their picture and asks for the
// way. A second start on the same phone finds the favourite again.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/host/guide/GuideRunner.h"
#include "tests/support/ServerProcess.h"

namespace {

namespace fs = std::filesystem;
using guide_test::RunGuide;
using guide_test::StageLines;

std::string MapVisitFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(MapVisitTest, TheVisitorFindsPlacesOnTheMapAndTheFavouriteIsKeptForTheNextStart) {
    museum_test::ScratchDir dir;
    const std::string demo = museum_test::SourceDir() + "/demo";
    const fs::path data = dir / "data";
    auto run = RunGuide({"--visit", demo + "/visits/map-visit.json", "--demo-dir", demo, "--data-dir", data.string(),
                         "--log-file", (dir / "guide.log").string(), "--screens", (dir / "screens").string()},
                        guide_test::kWholeVisitSeconds);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("error:"), std::string::npos) << run.output;
    // The museum's server is out of reach in town: its catalog is the one thing that may warn.
    for (const auto& stage : StageLines(run.output)) {
        if (stage.stage == "warning") {
            EXPECT_NE(stage.text.find("atalog"), std::string::npos) << stage.text;
        }
    }

    const auto stages = StageLines(run.output);
    // In this order, each after the one before.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"hand-over", "\"Map\" opened"},
        {"map", "places arrived: 12, favourites: none"},
        {"map", "view: "},  // the overview of every place
        {"map", "view: 49.61500, 15.56000 at zoom 17.0"},
        {"map", "view: "},  // panned
        {"map", "markers shown: 2 of 12"},
        {"map", "markers shown: 1 of 12"},
        {"map", "markers shown: 12 of 12"},
        {"map", "list: Galerie Stará sladovna, Horní brána, Kamenný most, Klášterní zahrada, Kostel sv. Jakuba, "
                "Městský orloj, Muzeum města Brodce, Park Na Ostrově, Rozhledna Kamenný vrch, Stará radnice, "
                "Zadní synagoga, Zámecká terasa"},
        {"map", "favourites: brewery_gallery"},
        {"map", "focus on: Stará radnice"},
        {"map", "view: 49.61942, 15.55831 at zoom 17.0"},
        {"map", "details: Stará radnice"},
        {"map", "details picture shown: "},
        {"link", "handed to the browser: geo:49.61942,15.55831?q=49.61942,15.55831(Destination)"},
    };
    std::size_t at = 0;
    for (const auto& [stage, start] : expected) {
        while (at < stages.size() && !(stages[at].stage == stage && stages[at].text.starts_with(start))) ++at;
        ASSERT_LT(at, stages.size()) << "no \"" << stage << ": " << start << "...\" in order\n" << run.output;
        ++at;
    }
    // The map is drawn behind the screens: the tiles came from the server into the cache.
    EXPECT_NE(run.output.find("cached, 0 fetching"), std::string::npos) << run.output;
    EXPECT_TRUE(fs::exists(dir / "screens")) << run.output;
    EXPECT_EQ(MapVisitFile(data / "UserMapData"), R"({"FavoritePOIs":["brewery_gallery"]})");

    // The same phone, the next day.
    auto again = RunGuide({"--visit", museum_test::SourceDir() + "/tests/host/guide/visits/map-return.json", "--demo-dir",
                           demo, "--data-dir", data.string(), "--log-file", (dir / "guide-again.log").string()},
                          guide_test::kWholeVisitSeconds);
    ASSERT_EQ(again.status, 0) << again.output;
    EXPECT_NE(again.output.find("map: places arrived: 12, favourites: brewery_gallery"), std::string::npos)
        << again.output;
    EXPECT_EQ(MapVisitFile(data / "UserMapData"), R"({"FavoritePOIs":["brewery_gallery"]})");
}

}  // namespace
