#pragma once
// Writes an MBTiles file (the SQLite tile container): `metadata(name, value)` and
// `tiles(zoom_level, tile_column, tile_row, tile_data)` with rows counted from the south. Tiles are
// put in slippy-map numbering (y from the north); the writer turns y into the stored row.
//
// The file is built beside the target ("<file>.part") in one transaction and renamed over the
// target by Finish, so a reader never sees half a tile set.
//
//   std::string error;
//   auto writer = hostcommon::MbtilesWriter::Create(path, {{"name", "Demo"}, {"format", "png"}}, error);
//   writer->Put(16, 35300, 22200, pngBytes, error);
//   writer->Finish(error);

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace hostcommon {

class MbtilesWriter {
public:
    ~MbtilesWriter();
    MbtilesWriter(const MbtilesWriter&) = delete;
    MbtilesWriter& operator=(const MbtilesWriter&) = delete;

    static std::unique_ptr<MbtilesWriter> Create(const std::filesystem::path& file,
                                                 const std::map<std::string, std::string>& metadata,
                                                 std::string& error);
    // One tile; a tile put twice keeps the later bytes.
    bool Put(int z, int x, int y, std::string_view bytes, std::string& error);
    // Commits and moves the file into place. Without it the target is left as it was.
    bool Finish(std::string& error);

private:
    MbtilesWriter(std::filesystem::path file, std::filesystem::path part);
    bool Fail(std::string& error, const std::string& what);

    std::filesystem::path file;
    std::filesystem::path part;
    sqlite3* db = nullptr;
    sqlite3_stmt* insert = nullptr;
};

}  // namespace hostcommon
