// The map tiles of one view as the app fetches them: the tile fetcher takes the 35 tiles of a
// street-level view of the demo town (drawn by map-tiles' painter) from the reference museum server
// on loopback into a cold tile cache (each tile written whole and flushed). Against the curl program
// fetching the same tiles from the same server in the same run, with one connection, and again
// with its files flushed too. Reports both rates and their ratio (ours as a share of curl's).

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "BuildPaths.h"
#include "engine/core/Engine.h"
#include "engine/core/FrameRunner.h"
#include "engine/core/Log.h"
#include "engine/geo/TileCache.h"
#include "engine/geo/TileFetcher.h"
#include "engine/net/CurlTransport.h"
#include "engine/net/HttpClient.h"
#include "host/common/MbtilesWriter.h"
#include "host/common/ScratchDir.h"
#include "host/common/ServerProcess.h"
#include "host/map-tiles/DemoMapPainter.h"

namespace {

namespace fs = std::filesystem;

// The server with the tiles of one view at zoom 17 (7 × 5 tiles around the town square).
struct MapTilesSetup {
    hostcommon::ScratchDir dir;
    std::unique_ptr<hostcommon::ServerProcess> server;
    std::vector<eng::TileId> tiles;
    std::string base;
    std::size_t bytes = 0;
    std::string error;

    MapTilesSetup() {
        const maptiles::DemoMapPainter painter({49.6194, 15.5583});
        auto centre = eng::TileId::Containing({49.6194, 15.5583}, 17);
        tiles = eng::TileRange{17, centre->x - 3, centre->x + 3, centre->y - 2, centre->y + 2}.Tiles();
        auto writer = hostcommon::MbtilesWriter::Create(dir / "town.mbtiles", {{"format", "png"}}, error);
        if (!writer) return;
        for (const auto& tile : tiles) {
            const std::string png = painter.Paint(tile);
            bytes += png.size();
            if (!writer->Put(tile.z, tile.x, tile.y, png, error)) return;
        }
        if (!writer->Finish(error)) return;
        fs::create_directories(dir / "import");
        server = std::make_unique<hostcommon::ServerProcess>(
            build_paths::kMuseumServer, dir.path(),
            std::vector<std::string>{"--db", (dir / "m.db").string(), "--import-dir", (dir / "import").string(),
                                     "--tiles", (dir / "town.mbtiles").string(), "--quiet"});
        if (!server->Start(error)) return;
        base = "http://127.0.0.1:" + std::to_string(server->port());
    }
};

MapTilesSetup& SharedTiles() {
    static MapTilesSetup setup;
    return setup;
}

double FetcherSeconds(MapTilesSetup& s) {
    fs::remove_all(s.dir / "cache");
    ::sync();
    eng::Engine engine;
    engine.System<eng::HttpClient>().SetTransport(std::make_unique<eng::CurlTransport>());
    eng::TileCache cache(s.dir / "cache");
    eng::TileFetcher fetcher(engine.System<eng::HttpClient>(), cache, s.base);
    eng::FrameRunner runner(engine, {1.0 / 60.0, false, 600.0});
    auto start = std::chrono::steady_clock::now();
    fetcher.Want(s.tiles);
    runner.Run([&] { return fetcher.InFlight() == 0 && fetcher.Queued() == 0; });
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (cache.Count() != s.tiles.size()) s.error = "not every tile reached the cache";
    return seconds;
}

double CurlTilesSeconds(MapTilesSetup& s, bool durable) {
    fs::remove_all(s.dir / "curl");
    fs::create_directories(s.dir / "curl");
    ::sync();
    std::string command = "curl -s -f";
    std::string files;
    for (const auto& tile : s.tiles) {
        const std::string file = (s.dir / "curl" / (std::to_string(tile.x) + "-" + std::to_string(tile.y) + ".png")).string();
        command += " -o '" + file + "' '" + eng::TileFetcher::TileUrl(s.base, tile) + "'";
        files += " '" + file + "'";
    }
    if (durable) command += " && sync" + files;
    auto start = std::chrono::steady_clock::now();
    int status = std::system(command.c_str());
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (status != 0) s.error = std::string("curl failed with ").append(std::to_string(WEXITSTATUS(status)));
    return seconds;
}

void BM_MapTilesOfOneViewAgainstCurl(benchmark::State& state) {
    eng::Log::ClearSinks();
    MapTilesSetup& s = SharedTiles();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    double ours = 0, curl = 0, durable = 0;
    for (auto _ : state) {
        ours += FetcherSeconds(s);
        curl += CurlTilesSeconds(s, false);
        durable += CurlTilesSeconds(s, true);
        if (!s.error.empty()) {
            state.SkipWithError(s.error.c_str());
            return;
        }
    }
    const double count = double(s.tiles.size()) * double(state.iterations());
    state.counters["tiles"] = double(s.tiles.size());
    state.counters["tile_KB"] = double(s.bytes) / 1e3;
    state.counters["ours_tiles_per_s"] = count / ours;
    state.counters["curl_tiles_per_s"] = count / curl;
    state.counters["curl_sync_tiles_per_s"] = count / durable;
    state.counters["ratio"] = curl / ours;          // our rate as a share of curl's
    state.counters["ratio_sync"] = durable / ours;  // ... of curl's with its files flushed too
}
BENCHMARK(BM_MapTilesOfOneViewAgainstCurl)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
