/*
 * Keeps typed preferences in a sorted map and mirrors them to one JSON file. Open binds the store
 * to a file and loads it; the setters then change only the map and raise the dirty flag, which
 * Save uses to decide whether to write. In the file each value is wrapped in an object whose
 * single key names its type, so an int and a float of equal value stay distinct after a reload.
 * Loading is all or nothing: one bad entry rejects the whole file.
 */
#include "engine/core/PreferenceStore.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/core/AtomicFile.h"
#include "engine/core/Engine.h"
#include "engine/core/JsonReader.h"
#include "engine/core/Log.h"

namespace eng {

namespace {
// Save writes this number and Load rejects any other, so raising it makes existing files count as
// damaged unless Load learns to read them.
constexpr int kFormatVersion = 1;
}

void PreferenceStore::Open(const std::filesystem::path& path) {
    file = path;
    // Whatever the store held before is dropped, including changes not yet saved.
    values.clear();
    dirty = false;
    Load();
}

void PreferenceStore::Load() {
    std::error_code ec;
    // A missing file is the normal first run, not damage: the store stays empty and nothing is
    // logged.
    if (!std::filesystem::exists(file, ec)) return;

    std::string problem;
    auto size = std::filesystem::file_size(file, ec);
    // Entries gather here first, so a problem found halfway leaves no partial set in the store.
    std::map<std::string, Value> loaded;
    if (ec) {
        problem = "cannot read its size";
    } else if (size > kMaxFileBytes) {
        problem = "it is larger than " + std::to_string(kMaxFileBytes) + " bytes";
    } else {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        JsonError jsonError;
        // The byte limit is passed on as well, because the file can grow between the size check
        // and the read.
        auto json = JsonReader::Parse(text.str(), {static_cast<std::size_t>(kMaxFileBytes), kMaxDepth}, jsonError);
        if (jsonError.kind == JsonError::Kind::TooLarge) {
            problem = "it is larger than " + std::to_string(kMaxFileBytes) + " bytes";
        } else if (jsonError.kind == JsonError::Kind::TooDeep) {
            problem = "it is nested deeper than " + std::to_string(kMaxDepth) + " levels";
        } else if (!json || !json->is_object()) {
            problem = "it is not a JSON object";
        } else if (auto version = json->find("version"); version == json->end() || !version->is_number_integer() ||
                   version->get<long long>() != kFormatVersion || !json->contains("entries") ||
                   !(*json)["entries"].is_object()) {
            problem = "it has no entries of version " + std::to_string(kFormatVersion);
        } else {
            for (auto& [key, entry] : (*json)["entries"].items()) {
                // Exactly one type key is allowed. With a = {"int": 3} and b = {"int": true}, a is
                // accepted, b sets the problem, and a is discarded with it.
                if (entry.is_object() && entry.size() == 1 && entry.contains("int") && entry["int"].is_number_integer()) {
                    loaded[key] = entry["int"].get<int>();
                } else if (entry.is_object() && entry.size() == 1 && entry.contains("float") &&
                           entry["float"].is_number()) {
                    // Any JSON number will do here, so {"float": 2} loads as 2.0, while {"int":
                    // 2.5} is refused above.
                    loaded[key] = entry["float"].get<float>();
                } else if (entry.is_object() && entry.size() == 1 && entry.contains("string") &&
                           entry["string"].is_string()) {
                    loaded[key] = entry["string"].get<std::string>();
                } else {
                    problem = "the entry \"" + key + "\" is not an int, float or string";
                    break;
                }
            }
        }
    }

    if (problem.empty()) {
        values = std::move(loaded);
        return;
    }
    auto aside = file;
    // Appends to the file name without a separator: prefs.json becomes prefs.json.damaged in the
    // same folder.
    aside += ".damaged";
    std::filesystem::rename(file, aside, ec);
    Log::Warning("[Prefs] The preference file {} is damaged ({}); it was moved to {} and the preferences start empty",
                 file.string(), problem, aside.string());
}

int PreferenceStore::GetInt(const std::string& key, int defaultValue) const {
    auto it = values.find(key);
    if (it == values.end()) return defaultValue;
    if (auto* v = std::get_if<int>(&it->second)) return *v;
    return defaultValue;
}

// Types are not converted: after SetInt("volume", 5), GetFloat("volume", 1) returns 1.
float PreferenceStore::GetFloat(const std::string& key, float defaultValue) const {
    auto it = values.find(key);
    if (it == values.end()) return defaultValue;
    if (auto* v = std::get_if<float>(&it->second)) return *v;
    return defaultValue;
}

std::string PreferenceStore::GetString(const std::string& key, const std::string& defaultValue) const {
    auto it = values.find(key);
    if (it == values.end()) return defaultValue;
    if (auto* v = std::get_if<std::string>(&it->second)) return *v;
    return defaultValue;
}

void PreferenceStore::SetInt(const std::string& key, int value) {
    // Replaces the old value together with its type. The store turns dirty even when the value is
    // the same.
    values[key] = value;
    dirty = true;
}

void PreferenceStore::SetFloat(const std::string& key, float value) {
    values[key] = value;
    dirty = true;
}

void PreferenceStore::SetString(const std::string& key, const std::string& value) {
    values[key] = value;
    dirty = true;
}

bool PreferenceStore::HasKey(const std::string& key) const { return values.count(key) != 0; }

void PreferenceStore::DeleteKey(const std::string& key) {
    // Erasing an absent key removes nothing, so it does not cause a write.
    if (values.erase(key)) dirty = true;
}

void PreferenceStore::DeleteAll() {
    // Tested before the clear, since afterwards the map is always empty.
    if (!values.empty()) dirty = true;
    values.clear();
}

bool PreferenceStore::Save() {
    if (!dirty) return true;
    if (file.empty()) {
        // Counts as success but leaves saveCount alone, because no file was written.
        dirty = false;  // memory-only store
        return true;
    }
    nlohmann::ordered_json entries = nlohmann::ordered_json::object();
    // The map iterates in key order and ordered_json keeps insertion order, so equal contents give
    // the same file text. SetInt("level", 3) is written as "level": {"int": 3}.
    for (auto& [key, value] : values) {
        if (auto* i = std::get_if<int>(&value)) entries[key] = {{"int", *i}};
        else if (auto* f = std::get_if<float>(&value)) entries[key] = {{"float", *f}};
        else entries[key] = {{"string", std::get<std::string>(value)}};
    }
    nlohmann::ordered_json doc = {{"version", kFormatVersion}, {"entries", entries}};
    std::string error;
    // On failure the dirty flag stays set, so the next Save tries again.
    if (!AtomicFile::Write(file, doc.dump(2) + "\n", &error)) {
        Log::Error("[Prefs] Could not save the preferences to {}: {}", file.string(), error);
        return false;
    }
    dirty = false;
    ++saveCount;
    return true;
}

// Looked up on each call, so Prefs follows whichever engine is current.
PreferenceStore& Prefs::Store() { return Engine::Current().GetPrefs(); }

}  // namespace eng
