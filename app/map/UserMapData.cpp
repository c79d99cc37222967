/*
 * Loads, checks, changes and saves the visitor's list of favourite ids. LoadOrCreate clears
 * leftover temporary files, reads the file whole, parses it under fixed limits and drops repeated
 * ids; with a missing or bad file it starts empty and writes a new one, unless the bad one could
 * not be moved away. Toggle and Contains work on a hash set beside the ordered vector, rebuilt
 * when the two sizes differ. Toggled ids stay in memory until a caller invokes Save.
 */
#include "app/map/UserMapData.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "engine/core/AtomicFile.h"
#include "engine/core/JsonReader.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"

namespace {

constexpr const char* kUserMapDataKey = "FavoritePOIs";

// The whole file, or why it cannot be had: missing (`missing` set), unreadable or too large.
bool UserMapDataReadFile(const std::filesystem::path& path, std::string& out, bool& missing, std::string& why) {
    missing = false;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Only ENOENT counts as missing, since LoadOrCreate may then write a fresh file; other
        // errors, such as denied permission, go the way of a damaged file.
        missing = errno == ENOENT;
        why = std::strerror(errno);
        return false;
    }
    out.clear();
    char buffer[16 * 1024];
    while (true) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal can interrupt read before any data arrives; that is no failure, so the read is
        // tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        // Checked before appending, so out never grows past the limit of 8 * 1024 * 1024 = 8388608
        // bytes; a file of exactly that size still passes.
        if (out.size() + static_cast<std::size_t>(n) > UserMapData::kMaxFileBytes) {
            ::close(fd);
            why = "it is larger than " + std::to_string(UserMapData::kMaxFileBytes) + " bytes";
            return false;
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

// The favourites of `text`, or why it is not the file's form.
bool UserMapDataParse(std::string_view text, std::vector<std::string>& ids, std::string& why) {
    if (text.empty()) {
        why = "it is empty";
        return false;
    }
    eng::JsonError error;
    auto doc = eng::JsonReader::Parse(text, {.maxBytes = UserMapData::kMaxFileBytes, .maxDepth = 4}, error);
    if (!doc) {
        why = error.Text();
        return false;
    }
    if (!doc->is_object()) {
        why = "it is not an object";
        return false;
    }
    auto list = doc->find(kUserMapDataKey);
    if (list == doc->end()) {
        why = "it has no \"FavoritePOIs\"";
        return false;
    }
    if (!list->is_array()) {
        why = "\"FavoritePOIs\" is not a list";
        return false;
    }
    if (list->size() > UserMapData::kMaxFavorites) {
        why = "it holds more than " + std::to_string(UserMapData::kMaxFavorites) + " favourites";
        return false;
    }
    ids.clear();
    ids.reserve(list->size());
    // One bad entry rejects the whole file. The ids may then be half filled, so the caller must
    // use them only when the result is true.
    for (const auto& item : *list) {
        if (!item.is_string()) {
            why = "an entry of \"FavoritePOIs\" is not a text";
            return false;
        }
        const auto& id = item.get_ref<const std::string&>();
        // size() counts bytes, not characters: an id of 256 bytes passes, and a non-ASCII letter
        // in UTF-8 uses up more than one of them.
        if (id.size() > UserMapData::kMaxIdBytes) {
            why = "an id is longer than " + std::to_string(UserMapData::kMaxIdBytes) + " bytes";
            return false;
        }
        ids.push_back(id);
    }
    return true;
}

// A writer killed between writing its temporary file and renaming it leaves the file behind
// ("<name>.tmp-<pid>", AtomicFile's naming); the list itself is whole, the leftover is removed.
void UserMapDataRemoveLeftovers(const std::filesystem::path& path) {
    std::error_code ec;
    const auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    // For a file named "UserMapData" this matches "UserMapData.tmp-812" but neither the list
    // itself nor "UserMapData.damaged".
    const std::string prefix = path.filename().string() + ".tmp-";
    // The error_code overloads keep a missing folder from throwing: the loop then does not run at
    // all. An error while advancing ends it.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const auto name = it->path().filename().string();
        if (name.rfind(prefix, 0) == 0 && it->is_regular_file(ec)) std::filesystem::remove(it->path(), ec);
    }
}

}  // namespace

bool UserMapData::Contains(const std::string& id) const {
    if (index.size() != FavoritePOIs.size()) Reindex();  // the list was replaced from outside
    return index.contains(id);
}

bool UserMapData::Toggle(const std::string& id) {
    if (index.size() != FavoritePOIs.size()) Reindex();  // the list was set from outside
    // erase returns how many entries went: above 0 the id was a favourite, and it must leave the
    // vector too, or the two sizes would differ.
    if (index.erase(id) > 0) {
        std::erase(FavoritePOIs, id);
        return false;
    }
    FavoritePOIs.push_back(id);
    index.insert(id);
    return true;
}

std::string UserMapData::ToJson() const {
    nlohmann::json doc = nlohmann::json::object();
    doc[kUserMapDataKey] = FavoritePOIs;
    return eng::JsonText(doc);
}

std::filesystem::path UserMapData::DefaultPath() {
    return eng::Platform::PersistentDataPath() + "/" + kFileName;
}

UserMapData UserMapData::LoadOrCreate(const std::filesystem::path& path) {
    UserMapDataRemoveLeftovers(path);
    UserMapData data;
    std::string text, why;
    bool missing = false;
    bool read = UserMapDataReadFile(path, text, missing, why);
    if (read) {
        // Parsed into a separate list, so a file rejected halfway leaves data empty.
        std::vector<std::string> ids;
        if (UserMapDataParse(text, ids, why)) {
            // A list written by hand may repeat an id; the first one keeps its place.
            for (auto& id : ids)
                if (data.index.insert(id).second) data.FavoritePOIs.push_back(std::move(id));
            return data;
        }
    }
    if (!missing) {
        auto aside = path;
        // Appends to the whole name instead of replacing an extension, so the set-aside file stays
        // in the same folder beside the old name.
        aside += ".damaged";
        std::error_code ec;
        std::filesystem::rename(path, aside, ec);
        if (ec)
            eng::Log::Error("UserMapData: the favourites file {} cannot be read ({}) nor set aside ({}); the list "
                            "starts empty",
                            path.string(), why, ec.message());
        else
            eng::Log::Error("UserMapData: the favourites file {} cannot be read ({}); it was kept as {} and the list "
                            "starts empty",
                            path.string(), why, aside.string());
        if (ec) return data;  // never overwrite what could not be kept aside
    }
    // Writes the empty list as the new file. A failed write is logged in Save, and the empty list
    // is returned all the same.
    data.Save(path);
    return data;
}

bool UserMapData::Save(const std::filesystem::path& path) const {
    std::string error;
    if (!eng::AtomicFile::Write(path, ToJson(), &error)) {
        eng::Log::Error("UserMapData: the favourites could not be written to {}: {}", path.string(), error);
        return false;
    }
    return true;
}

// Const, with a mutable index, so that the const Contains can call it.
void UserMapData::Reindex() const { index = std::unordered_set<std::string>(FavoritePOIs.begin(), FavoritePOIs.end()); }
