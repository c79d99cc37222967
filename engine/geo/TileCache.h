#pragma once
// The map tiles kept on disk: one file per tile URL under "<cache folder>/MapTiles", named by the
// SHA-256 of the URL (lower-case hex) + ".png", written atomically (not flushed: a tile torn by a
// power loss fails its check and is fetched again), within a byte budget. When a new tile would
// go over the budget the tiles used longest ago are deleted first; a use is a read or a write, and
// a file's modification time keeps the order across runs.
//
// A file that is not a PNG, or larger than a tile can be, is deleted when it is read, with a log
// line, and reads as missing, so the tile is fetched again. The decoder's verdict comes later:
// Remove drops a file that sniffed as PNG but does not decode.
//
// Main thread only.

#include <cstdint>
#include <filesystem>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace eng {

class TileCache {
public:
    static constexpr const char* kFolder = "MapTiles";
    static constexpr std::uint64_t kDefaultBudgetBytes = 64ull * 1024 * 1024;
    // The same cap as the tiles the server sends.
    static constexpr std::size_t kMaxTileBytes = 1024 * 1024;

    // Reads what `cacheRoot`/MapTiles holds (deleting what is no tile file of this cache) and
    // trims it to the budget.
    explicit TileCache(const std::filesystem::path& cacheRoot, std::uint64_t budgetBytes = kDefaultBudgetBytes);

    // "<64 hex digits>.png".
    static std::string FileName(std::string_view url);
    std::filesystem::path FileFor(std::string_view url) const;

    bool Contains(std::string_view url) const;
    // The tile's bytes, or none when it is missing or was damaged (then it is gone).
    std::optional<std::string> Read(std::string_view url);
    // Stores a tile; false (logged) when it cannot be written or is no PNG.
    bool Put(std::string_view url, std::string_view bytes);
    // Drops a tile that turned out to be damaged.
    void Remove(std::string_view url);

    std::uint64_t Bytes() const { return bytes; }
    std::size_t Count() const { return entries.size(); }
    std::uint64_t Budget() const { return budget; }
    const std::filesystem::path& Folder() const { return folder; }

private:
    struct Entry {
        std::uint64_t size = 0;
        std::list<std::string>::iterator use;  // in `uses`, oldest first
    };
    void Track(const std::string& name, std::uint64_t size);
    void Forget(const std::string& name);
    void Touch(const std::string& name);
    void Trim(std::uint64_t room);

    std::filesystem::path folder;
    std::uint64_t budget;
    std::uint64_t bytes = 0;
    std::list<std::string> uses;
    std::unordered_map<std::string, Entry> entries;
};

}  // namespace eng
