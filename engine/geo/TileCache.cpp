/*
 * Keeps the tile files on disk and an index of them in memory in step. The constructor rebuilds
 * the index from the folder, and from then on the index decides whether a tile is held. Each entry
 * holds a size and an iterator into `uses`, whose front is the next file to go, and `bytes` is the
 * sum of the tracked sizes. Put makes room before it writes and tracks the file afterwards; Read
 * checks the file again and drops it from disk and index together when it is bad.
 */
#include "engine/geo/TileCache.h"

#include <algorithm>
#include <fstream>
#include <vector>

#include "engine/content/Sha256.h"
#include "engine/core/AtomicFile.h"
#include "engine/core/Log.h"
#include "engine/image/ImageCodec.h"

namespace eng {

namespace {
// 64 digits and the 4 characters of ".png" make 68. Upper-case digits do not match, since FileName
// writes lower-case ones.
bool TileCacheIsTileName(const std::string& name) {
    if (name.size() != 64 + 4 || !name.ends_with(".png")) return false;
    return std::all_of(name.begin(), name.begin() + 64,
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool TileCacheIsPng(std::string_view bytes) {
    return ImageCodec::Sniff({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}) ==
           ImageFileType::Png;
}
}  // namespace

TileCache::TileCache(const std::filesystem::path& cacheRoot, std::uint64_t budgetBytes)
    : folder(cacheRoot / kFolder), budget(budgetBytes) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    struct Found {
        std::string name;
        std::uint64_t size;
        std::filesystem::file_time_type used;
    };
    std::vector<Found> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        std::error_code entryError;
        const std::string name = entry.path().filename().string();
        // A subfolder that is not empty stays, as remove takes only files and empty directories,
        // but it is not tracked either.
        if (!entry.is_regular_file(entryError) || !TileCacheIsTileName(name)) {
            // Half-written files of a run that ended mid-write, and anything else put here.
            std::filesystem::remove(entry.path(), entryError);
            continue;
        }
        const auto size = entry.file_size(entryError);
        const auto used = entry.last_write_time(entryError);
        if (!entryError) found.push_back({name, size, used});
    }
    if (ec) Log::Warning("[MAP] The tile cache {} cannot be read: {}", folder.string(), ec.message());
    // Oldest first, because Track appends to the back of `uses`: this sort is what carries the
    // order of use over from the last run.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.used < b.used; });
    for (const auto& file : found) Track(file.name, file.size);
    // With no extra room asked for, this deletes only what exceeds the budget, for instance when
    // this run was given a smaller one.
    Trim(0);
}

std::string TileCache::FileName(std::string_view url) { return Sha256::Hex(url) + ".png"; }

std::filesystem::path TileCache::FileFor(std::string_view url) const { return folder / FileName(url); }

bool TileCache::Contains(std::string_view url) const { return entries.contains(FileName(url)); }

void TileCache::Track(const std::string& name, std::uint64_t size) {
    // A name tracked twice would otherwise count twice in `bytes` and leave a second node in
    // `uses`.
    Forget(name);
    uses.push_back(name);
    entries[name] = {size, std::prev(uses.end())};
    bytes += size;
}

void TileCache::Forget(const std::string& name) {
    auto it = entries.find(name);
    if (it == entries.end()) return;
    // The map entry goes last: the size and the list position are both read from it.
    bytes -= it->second.size;
    uses.erase(it->second.use);
    entries.erase(it);
}

void TileCache::Touch(const std::string& name) {
    auto it = entries.find(name);
    if (it == entries.end()) return;
    // splice moves the node itself, so the iterator held in the entry stays valid.
    uses.splice(uses.end(), uses, it->second.use);
    std::error_code ec;
    // The file time is only read by the next run's sort, so a failure here is ignored; the order
    // in memory is already right.
    std::filesystem::last_write_time(folder / name, std::filesystem::file_time_type::clock::now(), ec);
}

void TileCache::Trim(std::uint64_t room) {
    // With a budget of 100, 90 held and room for 30 wanted, deleting an oldest file of 40 leaves
    // 50 + 30 = 80 and the loop ends.
    while (!uses.empty() && bytes + room > budget) {
        // A copy, because Forget erases the list node this name comes from.
        const std::string oldest = uses.front();
        std::error_code ec;
        std::filesystem::remove(folder / oldest, ec);
        Forget(oldest);
    }
}

std::optional<std::string> TileCache::Read(std::string_view url) {
    const std::string name = FileName(url);
    auto it = entries.find(name);
    if (it == entries.end()) return std::nullopt;
    const auto file = folder / name;
    std::string data;
    std::string problem;
    std::error_code ec;
    // The size comes from the disk and not from the index, as the file may have changed since it
    // was tracked. It is checked before the buffer is allocated.
    const auto size = std::filesystem::file_size(file, ec);
    if (ec) {
        problem = "missing";
    } else if (size > kMaxTileBytes) {
        problem = std::to_string(size) + " bytes";
    } else {
        std::ifstream in(file, std::ios::binary);
        data.assign(static_cast<std::size_t>(size), '\0');
        if (!in.read(data.data(), static_cast<std::streamsize>(size))) problem = "cannot be read";
        else if (!TileCacheIsPng(data)) problem = "not a PNG";
    }
    if (!problem.empty()) {
        Log::Warning("[MAP] The cached tile of {} is damaged ({}), removed", url, problem);
        std::filesystem::remove(file, ec);
        Forget(name);
        return std::nullopt;
    }
    Touch(name);
    return data;
}

bool TileCache::Put(std::string_view url, std::string_view data) {
    if (!TileCacheIsPng(data) || data.size() > kMaxTileBytes) {
        Log::Warning("[MAP] The tile of {} is not stored: {}", url,
                     data.size() > kMaxTileBytes ? "too large" : "not a PNG");
        return false;
    }
    // Without this, Trim would empty the whole cache for a tile that still does not fit.
    if (data.size() > budget) return false;
    const std::string name = FileName(url);
    // The old copy leaves the count before Trim runs, so a replacement does not push out other
    // tiles needlessly. With a budget of 100 and 90 held, replacing 20 by 25 needs 70 + 25 = 95
    // and deletes nothing; counted twice it would be 115.
    Forget(name);
    Trim(data.size());
    std::string error;
    // Whole or not at all, but not flushed: a tile torn by a power loss fails its check when it
    // is read and is fetched again, and a view's tiles would otherwise wait on the disk.
    if (!AtomicFile::Write(folder / name, data, &error, AtomicFile::kShared, AtomicFile::Durability::NotFlushed)) {
        Log::Warning("[MAP] The tile of {} cannot be cached: {}", url, error);
        return false;
    }
    Track(name, data.size());
    return true;
}

void TileCache::Remove(std::string_view url) {
    const std::string name = FileName(url);
    std::error_code ec;
    std::filesystem::remove(folder / name, ec);
    Forget(name);
}

}  // namespace eng
