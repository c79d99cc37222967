#pragma once
// The map tiles the server hands out: an MBTiles file (the SQLite tile container), opened read-only.
//
// The file needs a table or view `tiles(zoom_level, tile_column, tile_row, tile_data)` with rows
// counted from the south, and `metadata(name, value)` whose "format" is "png". Anything else is
// refused by Open with the reason, so a wrong file stops the server at start instead of answering
// every tile with an error.
//
// Every lookup is one prepared statement with bound numbers. Serving threads borrow connections
// from a small pool (an SQLite connection is used by one thread at a time).

#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/geo/TileId.h"

namespace museum {

class MapTileStore {
public:
    // A tile larger than this is a damaged or wrong file, not a tile: it is refused, never sent.
    static constexpr std::size_t kMaxTileBytes = 1024 * 1024;

    ~MapTileStore();
    MapTileStore(const MapTileStore&) = delete;
    MapTileStore& operator=(const MapTileStore&) = delete;

    static std::unique_ptr<MapTileStore> Open(const std::filesystem::path& file, std::string& error);

    struct Lookup {
        enum class Outcome { Found, Missing, TooLarge, Failed };
        Outcome outcome = Outcome::Missing;
        std::string bytes;   // Found
        std::string detail;  // TooLarge and Failed: for the log
    };
    // The tile `tile` (slippy-map numbering). Safe from any thread.
    Lookup Find(const eng::TileId& tile);

    const std::filesystem::path& File() const { return file; }
    // The metadata's "name", or the file name when it has none.
    const std::string& Name() const { return name; }
    // The zoom levels the file holds, from its metadata or its rows; none for an empty file.
    std::optional<int> MinZoom() const { return minZoom; }
    std::optional<int> MaxZoom() const { return maxZoom; }

private:
    struct Connection;
    explicit MapTileStore(std::filesystem::path file);
    std::unique_ptr<Connection> OpenConnection(std::string& error) const;
    std::unique_ptr<Connection> Borrow(std::string& error);
    void Return(std::unique_ptr<Connection> connection);

    std::filesystem::path file;
    std::string name;
    std::optional<int> minZoom;
    std::optional<int> maxZoom;
    std::mutex poolMutex;
    std::vector<std::unique_ptr<Connection>> idle;
};

}  // namespace museum
