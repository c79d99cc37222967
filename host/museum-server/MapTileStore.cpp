/*
 * Reads map tiles out of an SQLite MBTiles file and hands back their bytes with an outcome. Open
 * checks the file, its tables and its "format" before it gives out a store. Find then borrows a
 * connection, runs the prepared tile query, copies the result and puts the connection back on the
 * idle list. That list is the state the threads share, guarded by poolMutex; a connection taken
 * from it belongs to one lookup until it is returned.
 */
#include "host/museum-server/MapTileStore.h"

#include "engine/core/AsciiText.h"

#include <sqlite3.h>

#include <charconv>
#include <string_view>

namespace museum {

namespace {
const char* const kSelectTile =
    "SELECT tile_data FROM tiles WHERE zoom_level = ?1 AND tile_column = ?2 AND tile_row = ?3";
const char* const kSelectMetadata = "SELECT value FROM metadata WHERE name = ?1";
const char* const kSelectZoomRange = "SELECT MIN(zoom_level), MAX(zoom_level) FROM tiles";
constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

// The whole text must be a number from 0 to MaxZoom: "12" gives 12, while "12a" stops before the
// end and gives none, as do "" and "-1". Open then falls back to the rows.
std::optional<int> MapTileZoomText(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    int value = -1;
    const char* end = text->data() + text->size();
    auto [ptr, ec] = std::from_chars(text->data(), end, value);
    if (ec != std::errc() || ptr != end || value < 0 || value > eng::TileId::MaxZoom) return std::nullopt;
    return value;
}
}  // namespace

// A connection with its two statements, which are finalized before the close because sqlite3_close
// refuses while statements are open. Finalizing or closing null does nothing, so a half-opened
// connection can be destroyed too.
struct MapTileStore::Connection {
    sqlite3* db = nullptr;
    sqlite3_stmt* selectTile = nullptr;
    sqlite3_stmt* selectMetadata = nullptr;
    ~Connection() {
        sqlite3_finalize(selectTile);
        sqlite3_finalize(selectMetadata);
        sqlite3_close(db);
    }

    // One metadata value, or none when the row is missing.
    std::optional<std::string> Metadata(const char* key) {
        sqlite3_reset(selectMetadata);
        // SQLITE_STATIC makes SQLite keep the pointer instead of a copy, so `key` must live until
        // the step is done; the callers pass literals.
        sqlite3_bind_text(selectMetadata, 1, key, -1, SQLITE_STATIC);
        std::optional<std::string> value;
        if (sqlite3_step(selectMetadata) == SQLITE_ROW) {
            const auto* text = sqlite3_column_text(selectMetadata, 0);
            if (text != nullptr) {
                // Copied before the reset below, which ends the life of the text SQLite returned.
                value.emplace(reinterpret_cast<const char*>(text),
                              static_cast<std::size_t>(sqlite3_column_bytes(selectMetadata, 0)));
            }
        }
        sqlite3_reset(selectMetadata);
        return value;
    }
};

MapTileStore::MapTileStore(std::filesystem::path fileIn) : file(std::move(fileIn)) {}

// Defined here because destroying `idle` needs the complete Connection type.
MapTileStore::~MapTileStore() = default;

std::unique_ptr<MapTileStore::Connection> MapTileStore::OpenConnection(std::string& error) const {
    auto connection = std::make_unique<Connection>();
    // NOMUTEX drops SQLite's own lock on the connection, so two threads must not use one at once.
    // Even a failed open can leave a handle, which gives the message here and is closed by the
    // destructor.
    if (sqlite3_open_v2(file.c_str(), &connection->db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        error = file.string() + ": " + (connection->db != nullptr ? sqlite3_errmsg(connection->db) : "cannot open");
        return nullptr;
    }
    // Preparing also tests the file: a missing table or column fails here.
    if (sqlite3_prepare_v2(connection->db, kSelectTile, -1, &connection->selectTile, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(connection->db, kSelectMetadata, -1, &connection->selectMetadata, nullptr) != SQLITE_OK) {
        error = file.string() + " is not an MBTiles file (" + sqlite3_errmsg(connection->db) +
                "); it needs the tables tiles(zoom_level, tile_column, tile_row, tile_data) and metadata(name, value)";
        return nullptr;
    }
    return connection;
}

std::unique_ptr<MapTileStore> MapTileStore::Open(const std::filesystem::path& file, std::string& error) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        error = "the tile file " + file.string() + " does not exist";
        return nullptr;
    }
    std::unique_ptr<MapTileStore> store(new MapTileStore(file));
    auto connection = store->OpenConnection(error);
    if (!connection) return nullptr;
    auto format = connection->Metadata("format");
    if (!format) {
        error = file.string() + " has no \"format\" in its metadata; only png tiles are served";
        return nullptr;
    }
    if (eng::AsciiLower(*format) != "png") {
        error = file.string() + " holds \"" + *format + "\" tiles; only png tiles are served";
        return nullptr;
    }
    store->name = connection->Metadata("name").value_or(file.filename().string());
    store->minZoom = MapTileZoomText(connection->Metadata("minzoom"));
    store->maxZoom = MapTileZoomText(connection->Metadata("maxzoom"));
    // One missing level is enough to take both from the rows: minzoom "0" without a maxzoom, over
    // rows from 3 to 9, gives 3 and 9. On an empty table MIN is NULL, so the type check leaves the
    // levels as they were.
    if (!store->minZoom || !store->maxZoom) {
        sqlite3_stmt* range = nullptr;
        if (sqlite3_prepare_v2(connection->db, kSelectZoomRange, -1, &range, nullptr) == SQLITE_OK &&
            sqlite3_step(range) == SQLITE_ROW && sqlite3_column_type(range, 0) == SQLITE_INTEGER) {
            store->minZoom = sqlite3_column_int(range, 0);
            store->maxZoom = sqlite3_column_int(range, 1);
        }
        sqlite3_finalize(range);
    }
    store->Return(std::move(connection));
    return store;
}

// The lock ends before a new connection is opened, so a slow open does not hold up other threads.
std::unique_ptr<MapTileStore::Connection> MapTileStore::Borrow(std::string& error) {
    {
        std::lock_guard lock(poolMutex);
        if (!idle.empty()) {
            auto connection = std::move(idle.back());
            idle.pop_back();
            return connection;
        }
    }
    return OpenConnection(error);
}

void MapTileStore::Return(std::unique_ptr<Connection> connection) {
    std::lock_guard lock(poolMutex);
    idle.push_back(std::move(connection));
}

MapTileStore::Lookup MapTileStore::Find(const eng::TileId& tile) {
    Lookup lookup;
    std::string error;
    auto connection = Borrow(error);
    if (!connection) {
        lookup.outcome = Lookup::Outcome::Failed;
        lookup.detail = error;
        return lookup;
    }
    sqlite3_stmt* statement = connection->selectTile;
    sqlite3_reset(statement);
    sqlite3_bind_int(statement, 1, tile.z);
    sqlite3_bind_int(statement, 2, tile.x);
    // MBTiles counts rows from the south: at zoom 3, row 2 from the north is stored as 7 - 2 = 5.
    sqlite3_bind_int(statement, 3, tile.TmsRow());
    const int step = sqlite3_step(statement);
    if (step == SQLITE_ROW) {
        const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, 0));
        const void* data = sqlite3_column_blob(statement, 0);
        if (size > kMaxTileBytes) {
            lookup.outcome = Lookup::Outcome::TooLarge;
            lookup.detail = std::to_string(size) + " bytes, more than " + std::to_string(kMaxTileBytes);
        } else if (data == nullptr || size < kPngSignature.size() ||
                   std::string_view(static_cast<const char*>(data), kPngSignature.size()) != kPngSignature) {
            lookup.outcome = Lookup::Outcome::Failed;
            lookup.detail = "the stored tile is not a PNG";
        } else {
            lookup.outcome = Lookup::Outcome::Found;
            lookup.bytes.assign(static_cast<const char*>(data), size);
        }
    } else if (step == SQLITE_DONE) {
        lookup.outcome = Lookup::Outcome::Missing;
    } else {
        lookup.outcome = Lookup::Outcome::Failed;
        lookup.detail = sqlite3_errmsg(connection->db);
    }
    // Ends the read and drops the blob, so it has to follow the copy and the error text.
    sqlite3_reset(statement);
    Return(std::move(connection));
    return lookup;
}

}  // namespace museum
