/*
 * Turns a list of tiles into an MBTiles file in a scratch folder and runs a server process on it.
 * Start has to succeed before the port or the log mean anything. Stop drops the process object,
 * after which the port reads 0 and the log is empty, so a test reads the log first.
 */
#include "tests/support/MapTileServer.h"

#include <httplib.h>

#include "engine/image/ImageCodec.h"
#include "host/common/MbtilesWriter.h"

namespace test {

std::string SolidPng(std::uint8_t r, std::uint8_t g, std::uint8_t b, int side) {
    eng::Image image(side, side, eng::PixelFormat::Rgb24);
    for (int y = 0; y < side; ++y) {
        std::uint8_t* row = image.Row(y);
        for (int x = 0; x < side; ++x) {
            row[3 * x] = r;
            row[3 * x + 1] = g;
            row[3 * x + 2] = b;
        }
    }
    auto bytes = eng::ImageCodec::EncodePng(image);
    return std::string(bytes.begin(), bytes.end());
}

// Stops at the first tile that cannot be put, leaving Finish uncalled; the file is ready for use
// only after true.
bool WriteMbtiles(const std::filesystem::path& file, const std::map<std::string, std::string>& metadata,
                  const std::vector<StoredTile>& tiles, std::string& error) {
    auto writer = hostcommon::MbtilesWriter::Create(file, metadata, error);
    if (!writer) return false;
    for (const auto& tile : tiles) {
        if (!writer->Put(tile.z, tile.x, tile.y, tile.bytes, error)) return false;
    }
    return writer->Finish(error);
}

MapTileServer::MapTileServer(std::vector<StoredTile> tilesIn) : tiles(std::move(tilesIn)) {}

// Covers a test that returns before calling Stop. `scratch` is declared before `server`, so the
// folder outlives the process object that works in it.
MapTileServer::~MapTileServer() {
    if (server) server->Stop();
}

bool MapTileServer::Start(std::string& error) {
    const auto file = scratch / "tiles.mbtiles";
    if (!WriteMbtiles(file, {{"name", "Test tiles"}, {"format", "png"}}, tiles, error)) return false;
    // Creates the folder that --import-dir names below, with one empty list in it.
    scratch.Write("db/empty.json", "[]");
    server = std::make_unique<museum_test::ServerProcess>(
        scratch.path(), std::vector<std::string>{"--role", "local", "--db", (scratch / "museum.db").string(),
                                                 "--import-dir", (scratch / "db").string(), "--tiles", file.string()});
    if (!server->Start(error)) return false;
    // The HTTP library builds a table on the first request it parses, without ThreadSanitizer
    // seeing it: one request answered before the tests' concurrent ones orders them after it.
    httplib::Client client("127.0.0.1", server->port());
    client.set_connection_timeout(5);
    // Any HTTP answer will do, even a 404, so the test need not store tile 0/0/0; only a failed
    // exchange counts as an error.
    if (!client.Get("/tiles/0/0/0.png")) {
        error = "the tile server does not answer";
        return false;
    }
    return true;
}

// Gives -1 when no server is held, which includes a second call.
int MapTileServer::Stop() {
    int code = server ? server->Stop() : -1;
    server.reset();
    return code;
}

int MapTileServer::Port() const { return server ? server->port() : 0; }

std::string MapTileServer::Log() const { return server ? server->Log() : std::string(); }

}  // namespace test
