/*
 * Builds a tile set in a temporary SQLite file and gives it its final name only once it is
 * complete. Create opens the part file, makes the tables, writes the metadata inside an open
 * transaction and prepares the one insert statement that Put reuses for each tile. Finish commits,
 * closes and renames. A non-null db marks an unfinished set, which the destructor throws away.
 */
#include "host/common/MbtilesWriter.h"

#include <sqlite3.h>

namespace hostcommon {

namespace {
const char* const kMbtilesSchema = R"sql(
CREATE TABLE metadata (name TEXT NOT NULL, value TEXT);
CREATE TABLE tiles (zoom_level INTEGER, tile_column INTEGER, tile_row INTEGER, tile_data BLOB);
CREATE UNIQUE INDEX tile_index ON tiles (zoom_level, tile_column, tile_row);
)sql";
}  // namespace

MbtilesWriter::MbtilesWriter(std::filesystem::path fileIn, std::filesystem::path partIn)
    : file(std::move(fileIn)), part(std::move(partIn)) {}

MbtilesWriter::~MbtilesWriter() {
    // The statement goes first, because sqlite3_close refuses a connection that still has one.
    // Closing with the transaction open rolls it back, and the half-built part file is then
    // removed.
    sqlite3_finalize(insert);
    if (db != nullptr) {
        sqlite3_close(db);
        std::error_code ec;
        std::filesystem::remove(part, ec);
    }
}

bool MbtilesWriter::Fail(std::string& error, const std::string& what) {
    error = part.string() + ": " + what + ": " + (db != nullptr ? sqlite3_errmsg(db) : "cannot open");
    return false;
}

std::unique_ptr<MbtilesWriter> MbtilesWriter::Create(const std::filesystem::path& file,
                                                     const std::map<std::string, std::string>& metadata,
                                                     std::string& error) {
    std::filesystem::path part = file;
    part += ".part";
    std::error_code ec;
    // A part file left by an interrupted run would make CREATE TABLE fail, so it goes first.
    std::filesystem::remove(part, ec);
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    // Made before the open so that a failure return below closes the connection and deletes the
    // part file through the destructor.
    std::unique_ptr<MbtilesWriter> writer(new MbtilesWriter(file, part));
    if (sqlite3_open_v2(part.c_str(), &writer->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        writer->Fail(error, "cannot create");
        return nullptr;
    }
    if (sqlite3_exec(writer->db, kMbtilesSchema, nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(writer->db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
        writer->Fail(error, "cannot make the tables");
        return nullptr;
    }
    sqlite3_stmt* meta = nullptr;
    if (sqlite3_prepare_v2(writer->db, "INSERT INTO metadata (name, value) VALUES (?1, ?2)", -1, &meta, nullptr) !=
        SQLITE_OK) {
        writer->Fail(error, "cannot write the metadata");
        return nullptr;
    }
    for (const auto& [name, value] : metadata) {
        sqlite3_reset(meta);
        sqlite3_bind_text(meta, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(meta, 2, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(meta) != SQLITE_DONE) {
            sqlite3_finalize(meta);
            writer->Fail(error, "cannot write the metadata");
            return nullptr;
        }
    }
    sqlite3_finalize(meta);
    const char* insert =
        "INSERT OR REPLACE INTO tiles (zoom_level, tile_column, tile_row, tile_data) VALUES (?1, ?2, ?3, ?4)";
    if (sqlite3_prepare_v2(writer->db, insert, -1, &writer->insert, nullptr) != SQLITE_OK) {
        writer->Fail(error, "cannot write tiles");
        return nullptr;
    }
    return writer;
}

bool MbtilesWriter::Put(int z, int x, int y, std::string_view bytes, std::string& error) {
    // The limit of 30 keeps 1 << z within an int; at zoom z both x and y run from 0 to 2^z - 1.
    if (z < 0 || z > 30 || x < 0 || y < 0 || x >= (1 << z) || y >= (1 << z)) {
        error = "no tile " + std::to_string(z) + "/" + std::to_string(x) + "/" + std::to_string(y);
        return false;
    }
    sqlite3_reset(insert);
    sqlite3_bind_int(insert, 1, z);
    sqlite3_bind_int(insert, 2, x);
    // Flips the row to count from the south: at zoom 16, y 22200 is stored as 65536 - 1 - 22200 =
    // 43335.
    sqlite3_bind_int(insert, 3, (1 << z) - 1 - y);
    sqlite3_bind_blob(insert, 4, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(insert) != SQLITE_DONE) return Fail(error, "cannot write a tile");
    return true;
}

bool MbtilesWriter::Finish(std::string& error) {
    if (db == nullptr) {
        error = file.string() + ": already finished";
        return false;
    }
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) return Fail(error, "cannot commit");
    sqlite3_finalize(insert);
    insert = nullptr;
    if (sqlite3_close(db) != SQLITE_OK) return Fail(error, "cannot close");
    // From here the destructor leaves the files alone and a second Finish is refused.
    db = nullptr;
    std::error_code ec;
    std::filesystem::rename(part, file, ec);
    if (ec) {
        // The message is put together before the removal, which overwrites ec.
        error = "cannot move " + part.string() + " to " + file.string() + ": " + ec.message();
        std::filesystem::remove(part, ec);
        return false;
    }
    return true;
}

}  // namespace hostcommon
