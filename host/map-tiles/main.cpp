// map-tiles: draws the demo town's map into an MBTiles file of png tiles, for museum-server --tiles.
//
//   map-tiles --out build/demo-content/demo-map.mbtiles

#include <iostream>
#include <string>
#include <vector>

#include "host/common/CommandLine.h"
#include "host/common/MbtilesWriter.h"
#include "host/map-tiles/DemoMapPainter.h"

namespace {

// An empty `out` means that --out was not given, which main refuses. The zooms keep their defaults
// unless an option overwrites them.
struct MapTilesOptions {
    std::string out;
    int minZoom = 12;
    int maxZoom = 18;
};

// How far around the centre each zoom is drawn: the whole surroundings at the overview zooms, the
// town itself at the street zooms, which keeps the file at a few hundred tiles.
double RadiusMetres(int z) {
    // Each zoom level halves the side of a tile, so an unchanged radius would take about four
    // times the tiles. Going from 2500 to 1800 at zoom 16 leaves about half the area (0.72 squared
    // is 0.52), so the count only about doubles.
    if (z <= 15) return 2500;
    if (z == 16) return 1800;
    if (z == 17) return 1100;
    return 700;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    MapTilesOptions options;
    CLI::App app("", "map-tiles");
    hostcommon::PrepareCommandLine(app);
    app.description("Draws the demo town's map (not a real map) into an MBTiles file of png tiles.\n");
    app.get_formatter()->column_width(20);
    hostcommon::AddHelpFlag(app);
    app.add_option("--out", options.out, "the MBTiles file to write (needed)")->type_name("FILE");
    const hostcommon::NumberCheck zoom{.low = 0, .high = 20, .needs = "needs a zoom from 0 to 20"};
    hostcommon::AddNumberOption(app, "--min-zoom", options.minZoom, zoom, "the first zoom level (default 12)")
        ->type_name("Z");
    hostcommon::AddNumberOption(app, "--max-zoom", options.maxZoom, zoom, "the last zoom level (default 18)")
        ->type_name("Z");
    const auto parsed = hostcommon::ParseCommandLine(app, args);
    // One message covers three kinds of wrong usage. The else-if order lets a parse error win over
    // the checks on option values that may not have been read. Wrong usage ends with 2, a failure
    // while writing with 1.
    std::string problem;
    if (parsed.status == hostcommon::ParsedCommandLine::Status::Help) {
        std::cout << app.help();
        return 0;
    }
    if (parsed.status == hostcommon::ParsedCommandLine::Status::Error) problem = parsed.error.Text();
    else if (options.out.empty()) problem = "--out is needed";
    else if (options.minZoom > options.maxZoom) problem = "--min-zoom is above --max-zoom";
    if (!problem.empty()) {
        std::cerr << "map-tiles: " << problem << "\n" << app.help();
        return 2;
    }

    const eng::LatLon centre{49.6194, 15.5583};
    const maptiles::DemoMapPainter painter(centre);
    std::string error;
    // The "center" text puts longitude before latitude, the reverse of `centre` above. It repeats
    // the same numbers by hand, so moving the town means changing both.
    auto writer = hostcommon::MbtilesWriter::Create(
        options.out,
        {{"name", "Demo map of Brodec"},
         {"description", "A drawn demo map of the demo town, not a real map"},
         {"format", "png"},
         {"type", "baselayer"},
         {"version", "1"},
         {"minzoom", std::to_string(options.minZoom)},
         {"maxzoom", std::to_string(options.maxZoom)},
         {"center", "15.5583,49.6194," + std::to_string(options.minZoom + 4)}},
        error);
    if (!writer) {
        std::cerr << "map-tiles: " << error << "\n";
        return 1;
    }
    std::size_t count = 0;
    std::size_t bytes = 0;
    for (int z = options.minZoom; z <= options.maxZoom; ++z) {
        // Each tile is painted and handed to the writer before the next one, so only one PNG is
        // held here at a time.
        for (const auto& tile : painter.Around(z, RadiusMetres(z)).Tiles(4096)) {
            const std::string png = painter.Paint(tile);
            if (!writer->Put(tile.z, tile.x, tile.y, png, error)) {
                std::cerr << "map-tiles: " << error << "\n";
                return 1;
            }
            ++count;
            bytes += png.size();
        }
    }
    // Finish can fail after every Put has succeeded, so the summary is printed only once it has
    // returned true.
    if (!writer->Finish(error)) {
        std::cerr << "map-tiles: " << error << "\n";
        return 1;
    }
    std::cout << options.out << ": " << count << " tiles, " << bytes / 1024 << " KiB of png, zoom " << options.minZoom
              << ".." << options.maxZoom << "\n";
    return 0;
}
