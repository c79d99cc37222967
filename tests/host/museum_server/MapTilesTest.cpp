// The map tiles of museum-server: an MBTiles file made here, served by a real server process in
// both roles; numbers that are no tile, tiles outside the set, stored tiles that must not be sent,
// and files that must stop the server at start.

#include "tests/host/museum_server/HttpHelpers.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/SuiteSetup.h"

#include "tests/support/MapTileServer.h"

#include <gtest/gtest.h>

#include <memory>

namespace museum_test {
namespace {

// The three channels get the same value, so each shade gives a grey tile, and a different shade
// per tile lets a test tell by its bytes which tile was answered.
std::string MapTilesTestPng(std::uint8_t shade) { return test::SolidPng(shade, shade, shade); }

using MapTilesTestTile = test::StoredTile;

// A failed write is recorded with EXPECT_TRUE, since gtest's ASSERT macros need a function
// returning void. The path is returned either way, so the call can stand inside an initialiser, as
// the case table of the start test does.
std::filesystem::path WriteMbtiles(const std::filesystem::path& file, const std::map<std::string, std::string>& metadata,
                                   const std::vector<MapTilesTestTile>& tiles) {
    std::string error;
    EXPECT_TRUE(test::WriteMbtiles(file, metadata, tiles, error)) << error;
    return file;
}

const std::map<std::string, std::string> kPngMetadata = {{"name", "Test town"}, {"format", "png"}};

// The tests share two servers that read one tile file and one database, started once for the
// suite. The tests only send requests, so they can run in any order.
class MapTilesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { suite.Run(SetUpShared); }
    void SetUp() override { suite.Check(); }
    static void SetUpShared() {
        scratch = std::make_unique<ScratchDir>();
        // The set has the single tile of zoom 0, one of the four tiles of zoom 1, two neighbours
        // at zoom 16, and the last tile of zoom 22, where 2^22 - 1 = 4194303 is the highest column
        // and row.
        tiles = {{0, 0, 0, MapTilesTestPng(10)},       {1, 1, 0, MapTilesTestPng(20)},
                 {16, 35300, 22200, MapTilesTestPng(30)}, {16, 35301, 22200, MapTilesTestPng(40)},
                 {22, 4194303, 4194303, MapTilesTestPng(50)}};
        // The bad tiles go into a copy, so that tiles keeps the five that must be answered with
        // 200 and a test can loop over it without exceptions.
        auto stored = tiles;
        // Too large to send, and not a picture at all.
        stored.push_back({16, 35302, 22200, "\x89PNG\r\n\x1a\n" + std::string(2 * 1024 * 1024, 'x')});
        stored.push_back({16, 35303, 22200, "<html>not a tile</html>"});
        auto file = WriteMbtiles(*scratch / "town.mbtiles", kPngMetadata, stored);
        scratch->Write("db/empty.json", "[]");
        std::string error;
        // Each Start is asserted before the next step. An ASSERT leaves this function at once, so
        // when the local server fails to start, cloud is still null.
        local = std::make_unique<ServerProcess>(
            scratch->path(), std::vector<std::string>{"--role", "local", "--db", (*scratch / "museum.db").string(),
                                                      "--import-dir", (*scratch / "db").string(), "--tiles",
                                                      file.string()});
        ASSERT_TRUE(local->Start(error)) << error;
        // The cloud server gets the same museum.db and tile file as the local one, but no import
        // folder, and is created after the local server has started.
        cloud = std::make_unique<ServerProcess>(
            scratch->path(), std::vector<std::string>{"--role", "cloud", "--plain-http", "--db",
                                                      (*scratch / "museum.db").string(), "--tiles", file.string()});
        ASSERT_TRUE(cloud->Start(error)) << error;
    }
    static void TearDownTestSuite() {
        // The loop takes the addresses of the static pointers, so that reset() empties the members
        // themselves. Both servers are stopped before scratch is released, because their database
        // and tile file lie in that folder.
        for (auto* server : {&local, &cloud}) {
            // A pointer is null when the shared setup ended before creating that server. There is
            // then no process to stop and no exit code to check.
            if (*server) {
                EXPECT_EQ((*server)->Stop(), 0) << (*server)->Log();
            }
            server->reset();
        }
        scratch.reset();
    }

    static std::unique_ptr<ScratchDir> scratch;
    static std::unique_ptr<ServerProcess> local;
    static std::unique_ptr<ServerProcess> cloud;
    static inline std::vector<MapTilesTestTile> tiles;
    static inline test::SuiteSetup suite;
};
std::unique_ptr<ScratchDir> MapTilesTest::scratch;
std::unique_ptr<ServerProcess> MapTilesTest::local;
std::unique_ptr<ServerProcess> MapTilesTest::cloud;

// Builds the path in the order zoom, column, row, with the row as it is given in the tile list.
// The tile {16, 35300, 22200} becomes /tiles/16/35300/22200.png.
std::string TilePath(int z, int x, int y) {
    return "/tiles/" + std::to_string(z) + "/" + std::to_string(x) + "/" + std::to_string(y) + ".png";
}

TEST_F(MapTilesTest, BothRolesServeTheStoredTilesAsPngWithACacheHeader) {
    for (auto* server : {local.get(), cloud.get()}) {
        auto client = LocalClient(server->port());
        // The two refused tiles are in the file but not in this list, so five tiles are asked of
        // each server, ten requests in all.
        for (const auto& tile : tiles) {
            auto result = client.Get(TilePath(tile.z, tile.x, tile.y));
            // The result is false when no HTTP answer came at all. The ASSERT ends the test there,
            // before the lines below read through an empty result.
            ASSERT_TRUE(result) << TilePath(tile.z, tile.x, tile.y);
            EXPECT_EQ(result->status, 200) << TilePath(tile.z, tile.x, tile.y) << " " << result->body;
            EXPECT_EQ(result->body, tile.bytes) << TilePath(tile.z, tile.x, tile.y);
            EXPECT_EQ(result->get_header_value("Content-Type"), "image/png");
            // Just the presence of a max-age is checked, so the caching time can change without
            // touching this test.
            EXPECT_NE(result->get_header_value("Cache-Control").find("max-age="), std::string::npos);
        }
    }
}

TEST_F(MapTilesTest, PathsThatAreNoStoredTileAreRefused) {
    struct Case {
        const char* path;
        int status;
    };
    // Coordinates that cannot exist get 400: zoom 1 has columns and rows 0 and 1, so a 2 is
    // refused, and so is zoom 23. Possible coordinates without a stored tile get 404, as do paths
    // of another shape. The flipped row for 22200 at zoom 16 is 65535 - 22200 = 43335, and its 404
    // shows that rows are not counted from the other end.
    const Case cases[] = {
        // outside the set, and the row that the TMS numbering would give for a flipped y
        {"/tiles/16/35300/22201.png", 404},
        {"/tiles/16/35300/43335.png", 404},
        {"/tiles/1/0/0.png", 404},
        // numbers that are no tile
        {"/tiles/23/0/0.png", 400},
        {"/tiles/1/2/0.png", 400},
        {"/tiles/1/0/2.png", 400},
        {"/tiles/-1/0/0.png", 400},
        {"/tiles/%2B1/0/0.png", 400},
        {"/tiles/1/+0/0.png", 400},
        {"/tiles/1/0x1/0.png", 400},
        {"/tiles/1/1e0/0.png", 400},
        {"/tiles/1/ 1/0.png", 400},
        {"/tiles/00000001/0/0.png", 400},
        {"/tiles/1/99999999999999999999/0.png", 400},
        {"/tiles//0/0.png", 400},
        {"/tiles/0/0/0.png.png", 400},
        // other shapes
        {"/tiles/0/0/0.jpg", 404},
        {"/tiles/0/0.png", 404},
        {"/tiles/0/0/0/0.png", 404},
        {"/tiles/", 404},
        {"/tiles/../museum.db", 404},
    };
    auto client = LocalClient(local->port());
    for (const auto& c : cases) {
        auto result = client.Get(c.path);
        ASSERT_TRUE(result) << c.path;
        EXPECT_EQ(result->status, c.status) << c.path << " " << result->body;
        // The status alone would not show an error text labelled as a picture, which a map client
        // would try to draw.
        EXPECT_NE(result->get_header_value("Content-Type"), "image/png") << c.path;
    }
    // This tile is stored and a GET for it succeeds, so the 405 comes from the method and not from
    // the path.
    auto post = client.Post("/tiles/0/0/0.png", "", "image/png");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->status, 405);
}

TEST_F(MapTilesTest, AStoredTileTooLargeOrNotAPngIsAnErrorWithALogLineNeverSent) {
    auto client = LocalClient(local->port());
    auto huge = client.Get(TilePath(16, 35302, 22200));
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->status, 500);
    // The stored tile has more than two million bytes, so a body below 1000 shows that not even a
    // good part of it was sent along with the error.
    EXPECT_LT(huge->body.size(), 1000u);
    auto notPng = client.Get(TilePath(16, 35303, 22200));
    ASSERT_TRUE(notPng);
    EXPECT_EQ(notPng->status, 500);
    EXPECT_EQ(notPng->body.find("<html>"), std::string::npos);
    // The log is read after both answers have arrived, since each request is expected to leave its
    // own line in it.
    const std::string log = local->Log();
    // The size is the 8 bytes of the PNG signature plus 2 * 1024 * 1024 = 2097152 filler bytes,
    // together 2097160. Changing the filler in the shared setup means changing this number too.
    EXPECT_NE(log.find("tile 16/35302/22200 refused: 2097160 bytes"), std::string::npos) << log;
    EXPECT_NE(log.find("tile 16/35303/22200: the stored tile is not a PNG"), std::string::npos) << log;
}

TEST(MapTilesStartTest, AServerWithoutTilesAnswersTilePathsWith404) {
    ScratchDir scratch;
    scratch.Write("db/empty.json", "[]");
    ServerProcess server(scratch.path(), {"--db", (scratch / "museum.db").string(), "--import-dir",
                                          (scratch / "db").string()});
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    auto client = LocalClient(server.port());
    auto result = client.Get("/tiles/0/0/0.png");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 404);
    // The body is checked as well, because a server that has tiles also answers 404 for one it
    // does not hold. The text tells the two situations apart.
    EXPECT_NE(result->body.find("no map tiles"), std::string::npos) << result->body;
    EXPECT_EQ(server.Stop(), 0);
}

TEST(MapTilesStartTest, AFileThatIsNoPngMbtilesStopsTheServerWithTheReason) {
    ScratchDir scratch;
    scratch.Write("db/empty.json", "[]");
    const std::string db = (scratch / "museum.db").string();
    // The import creates a working museum database first. The runs below then have a usable --db,
    // leaving --tiles as the argument under test, and the same file serves as the case of a
    // database that is not a tile set.
    ASSERT_EQ(RunTool({"import", "--db", db, (scratch / "db/empty.json").string()}).exitCode, 0);
    struct Case {
        const char* name;
        std::filesystem::path file;
        const char* message;
    };
    // The initialisers write the files while the table is built, so they exist before the loop
    // runs. The two MBTiles files hold no tiles, so their metadata alone must be enough for the
    // refusal.
    const Case cases[] = {
        {"missing", scratch / "absent.mbtiles", "does not exist"},
        {"text", scratch.Write("text.mbtiles", "this is not a database at all, just some text\n"),
         "is not an MBTiles file"},
        {"another database", db, "is not an MBTiles file"},
        {"jpeg tiles", WriteMbtiles(scratch / "jpeg.mbtiles", {{"format", "jpg"}}, {}), "holds \"jpg\" tiles"},
        {"no format", WriteMbtiles(scratch / "plain.mbtiles", {{"name", "x"}}, {}), "no \"format\""},
    };
    for (const auto& c : cases) {
        // Port 0 lets the system pick a free port, so a port already in use cannot be the cause of
        // the failed start.
        auto result = RunTool({"serve", "--db", db, "--port", "0", "--tiles", c.file.string()});
        EXPECT_NE(result.exitCode, 0) << c.name;
        // The message is checked besides the exit code, since a start that failed for some other
        // reason would also give a nonzero code.
        EXPECT_NE(result.output.find(c.message), std::string::npos) << c.name << ": " << result.output;
    }
    auto help = RunTool({"serve", "--help"});
    EXPECT_NE(help.output.find("--tiles FILE.mbtiles"), std::string::npos) << help.output;
}

}  // namespace
}  // namespace museum_test
