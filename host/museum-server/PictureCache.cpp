/*
 * Each picture is one self-checking file, and the folder's byte total is kept in memory so that
 * storing need not list the folder each time. A request computes its Key and tries Load; on a
 * miss, the caller that Begin answers with true makes the picture, stores it and calls Finish,
 * while the others sit in Await. Store should come before Finish, because a request arriving after
 * Finish has only the file to find. One mutex guards the byte total and the table of pictures
 * being made; reading and writing entries happens outside it.
 */
#include "host/museum-server/PictureCache.h"

#include "engine/content/Sha256.h"
#include "engine/core/AtomicFile.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

namespace museum {

namespace {
// "MPC1", the kind ('S' scaled, 'U' unchanged), the SHA-256 of the content, the content.
constexpr std::string_view kPictureCacheMagic = "MPC1";
// 37 bytes: the kind is at offset 4, the digest at 5 to 36, the content from 37. Load and Store
// rely on these offsets, so they change together.
constexpr std::size_t kPictureCacheHeader = 4 + 1 + 32;
constexpr std::string_view kPictureCacheSuffix = ".picture";
// Nothing larger is ever written: a scaled picture of 2048 x 2048 encodes to far less.
constexpr std::uintmax_t kPictureCacheMaxEntry = 64u * 1024u * 1024u;

// A key is 64 hex digits and the suffix 8 characters, so an entry name has 72. Files with other
// names are neither counted nor removed.
bool PictureCacheIsEntryName(const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    return name.size() == 64 + kPictureCacheSuffix.size() && name.ends_with(kPictureCacheSuffix);
}
}  // namespace

PictureCache::PictureCache(std::filesystem::path folderIn, std::uintmax_t budgetBytes)
    : folder(std::move(folderIn)), budget(budgetBytes) {
    // A folder that cannot be created or opened yields no items, and the total starts at 0.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    for (const auto& item : std::filesystem::directory_iterator(folder, ec)) {
        std::error_code sizeError;
        if (!PictureCacheIsEntryName(item.path())) continue;
        const auto size = item.file_size(sizeError);
        if (!sizeError) storedBytes += size;
    }
    // Entries left by an earlier run may exceed the budget given now.
    TrimToBudget();
}

std::string PictureCache::Key(const std::filesystem::path& source, std::uintmax_t size,
                              std::filesystem::file_time_type modified, int width, int height) {
    eng::Sha256 hash;
    // The line breaks keep neighbouring numbers apart: without them size 12 with time 3 would hash
    // like size 1 with time 23.
    const std::string fields = source.filename().string() + '\n' + std::to_string(size) + '\n' +
                               std::to_string(modified.time_since_epoch().count()) + '\n' +
                               std::to_string(width) + 'x' + std::to_string(height);
    hash.Update(fields);
    return hash.FinalHex();
}

std::filesystem::path PictureCache::PathOf(const std::string& key) const {
    return folder / (key + std::string(kPictureCacheSuffix));
}

std::optional<PictureCache::Entry> PictureCache::Load(const std::string& key, std::string& problem) {
    const auto file = PathOf(key);
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec) return std::nullopt;  // not made yet
    std::string text;
    // The size is checked before memory is taken for it. A size out of range or a short read
    // leaves the text empty, which counts as damaged below.
    if (size >= kPictureCacheHeader && size <= kPictureCacheMaxEntry) {
        std::ifstream in(file, std::ios::binary);
        text.assign(static_cast<std::size_t>(size), '\0');
        if (!in.read(text.data(), static_cast<std::streamsize>(size))) text.clear();
    }
    Entry entry;
    bool whole = text.size() >= kPictureCacheHeader && text.starts_with(kPictureCacheMagic) &&
                 (text[4] == 'S' || text[4] == 'U');
    if (whole) {
        const std::string_view content = std::string_view(text).substr(kPictureCacheHeader);
        const auto digest = eng::Sha256::Of(content);
        whole = std::memcmp(digest.data(), text.data() + 5, digest.size()) == 0;
        entry.unchanged = text[4] == 'U';
        // The digest does not cover the kind byte, so the kind must also agree with the content:
        // 'U' has none, 'S' has some.
        whole = whole && (entry.unchanged ? content.empty() : !content.empty());
        if (whole) entry.bytes.assign(content);
    }
    if (!whole) {
        problem = "the cached picture " + file.filename().string() + " is damaged; it is made again";
        std::lock_guard lock(mutex);
        std::filesystem::remove(file, ec);
        // The total is unsigned; the minimum stops it at 0 instead of wrapping round.
        if (!ec) storedBytes -= std::min(storedBytes, size);
        return std::nullopt;
    }
    // Used now: the budget removes the entries used longest ago first.
    std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now(), ec);
    return entry;
}

bool PictureCache::Store(const std::string& key, const Entry& entry, std::string& error) {
    std::string text;
    text.reserve(kPictureCacheHeader + entry.bytes.size());
    text += kPictureCacheMagic;
    text += entry.unchanged ? 'U' : 'S';
    const auto digest = eng::Sha256::Of(entry.unchanged ? std::string_view() : std::string_view(entry.bytes));
    text.append(reinterpret_cast<const char*>(digest.data()), digest.size());
    if (!entry.unchanged) text += entry.bytes;
    // An entry above the whole budget would push out the others and then itself.
    if (text.size() > kPictureCacheMaxEntry || text.size() > budget) {
        error = "larger than the picture cache takes";
        return false;
    }
    const auto file = PathOf(key);
    std::error_code ec;
    const auto before = std::filesystem::file_size(file, ec);
    // Writing over an entry must not count it twice: with 900 stored, replacing 200 bytes by 250
    // gives 950.
    const std::uintmax_t replaced = ec ? 0 : before;
    // Not flushed: a torn entry after a power loss fails its check and is made again.
    if (!eng::AtomicFile::Write(file, text, &error, eng::AtomicFile::kOwnerOnly, eng::AtomicFile::Durability::NotFlushed)) {
        return false;
    }
    std::lock_guard lock(mutex);
    storedBytes = storedBytes - std::min(storedBytes, replaced) + text.size();
    if (storedBytes > budget) TrimToBudget();
    return true;
}

// The caller holds the mutex, or is the constructor.
void PictureCache::TrimToBudget() {
    // The total is counted afresh from the folder, which also corrects any drift in storedBytes.
    // With a budget of 100 and entries of 50, 40 and 30, oldest first, removing the 50 leaves 70
    // and the loop stops. A file that cannot be removed stays counted, and the next oldest is
    // tried.
    if (storedBytes <= budget) return;
    struct Item {
        std::filesystem::file_time_type used;
        std::filesystem::path path;
        std::uintmax_t size;
    };
    std::vector<Item> items;
    std::error_code ec;
    std::uintmax_t total = 0;
    for (const auto& item : std::filesystem::directory_iterator(folder, ec)) {
        if (!PictureCacheIsEntryName(item.path())) continue;
        std::error_code itemError;
        const auto size = item.file_size(itemError);
        const auto used = item.last_write_time(itemError);
        if (itemError) continue;
        items.push_back({used, item.path(), size});
        total += size;
    }
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.used < b.used; });
    for (const auto& item : items) {
        if (total <= budget) break;
        std::error_code removeError;
        if (std::filesystem::remove(item.path, removeError)) total -= item.size;
    }
    storedBytes = total;
}

bool PictureCache::Begin(const std::string& key) {
    std::lock_guard lock(mutex);
    // Inserting succeeds only while the key is absent, so one caller at a time gets true. The key
    // stays taken until Finish, even if making the picture failed.
    return making.emplace(key, std::make_shared<Making>()).second;
}

void PictureCache::Finish(const std::string& key, std::optional<Entry> entry) {
    {
        std::lock_guard lock(mutex);
        auto it = making.find(key);
        if (it == making.end()) return;
        it->second->done = true;
        it->second->entry = std::move(entry);
        // Waiters hold their own pointer to this state, so they can still read the result after it
        // leaves the table.
        making.erase(it);
    }
    // One condition variable serves all keys, so every waiter wakes and checks its own state.
    made.notify_all();
}

std::optional<PictureCache::Entry> PictureCache::Await(const std::string& key, std::chrono::milliseconds deadline) {
    std::unique_lock lock(mutex);
    auto it = making.find(key);
    if (it == making.end()) return std::nullopt;
    std::shared_ptr<Making> state = it->second;
    // The condition ignores spurious wake-ups and the finishing of other keys.
    made.wait_for(lock, deadline, [&state] { return state->done; });
    if (!state->done) return std::nullopt;
    return state->entry;
}

std::uintmax_t PictureCache::StoredBytes() const {
    std::lock_guard lock(mutex);
    return storedBytes;
}

}  // namespace museum
