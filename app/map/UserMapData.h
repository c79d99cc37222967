#pragma once
// The visitor's favourite places, kept in "<persistent data>/UserMapData":
//
//   {"FavoritePOIs":["town_hall","st_james"]}
//
// one object with one key, the ids in the order they were added. The file is written whole and
// atomically (a temporary file, flushed, renamed over the old one), so a crash mid-write leaves
// the old list or the new one. A file that cannot be read as that object is set aside and the
// list starts empty, with a log line.

#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

struct UserMapData {
    static constexpr const char* kFileName = "UserMapData";
    // More favourites than this, or a longer id, and the file is taken as damaged.
    static constexpr std::size_t kMaxFavorites = 100000;
    static constexpr std::size_t kMaxIdBytes = 256;
    static constexpr std::size_t kMaxFileBytes = 8 * 1024 * 1024;

    // Read freely; change it through Toggle (the index behind Contains follows Toggle).
    std::vector<std::string> FavoritePOIs;

    bool Contains(const std::string& id) const;
    // Removes `id` when present, else appends it; true when it is a favourite afterwards.
    bool Toggle(const std::string& id);

    // The JSON text of the file, exactly.
    std::string ToJson() const;

    // "<persistent data>/UserMapData".
    static std::filesystem::path DefaultPath();
    // Reads `path`; a missing file gives an empty list and is written at once; a damaged one is
    // renamed to "<path>.damaged" (replacing an older one) and gives an empty list.
    static UserMapData LoadOrCreate(const std::filesystem::path& path);
    // Writes atomically; false, with a log line, when the file could not be written (the old file
    // is then as it was).
    bool Save(const std::filesystem::path& path) const;

private:
    void Reindex() const;
    mutable std::unordered_set<std::string> index;  // the ids of FavoritePOIs, for Contains
};
