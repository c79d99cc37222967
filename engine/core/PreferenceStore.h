#pragma once
// The engine's key-value preference store: typed values (int, float, text) by key, kept in one
// JSON file in the persistent data folder.
//
// - Set* changes memory only; Save() writes the file atomically (temporary file, flush, rename),
//   and the engine saves once more when it shuts down.
// - A file that cannot be read as a preference file is moved aside ("<name>.damaged") with a
//   warning, and the store starts empty; nothing crashes.
// - Get* of a missing key, or of a key holding another type, gives the default.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <variant>

namespace eng {

class PreferenceStore {
public:
    // Larger files are treated as damaged.
    static constexpr std::uintmax_t kMaxFileBytes = 4 * 1024 * 1024;
    static constexpr int kMaxDepth = 8;  // the file holds objects three deep

    PreferenceStore() = default;  // memory only until Open

    // Loads `file` if it exists and makes it the file that Save writes.
    void Open(const std::filesystem::path& file);
    const std::filesystem::path& File() const { return file; }

    int GetInt(const std::string& key, int defaultValue = 0) const;
    float GetFloat(const std::string& key, float defaultValue = 0) const;
    std::string GetString(const std::string& key, const std::string& defaultValue = "") const;
    void SetInt(const std::string& key, int value);
    void SetFloat(const std::string& key, float value);
    void SetString(const std::string& key, const std::string& value);
    bool HasKey(const std::string& key) const;
    void DeleteKey(const std::string& key);
    void DeleteAll();

    // Writes the file when anything changed since the last save. False (with an error line) when
    // the file could not be written; the previous file is then left as it was.
    bool Save();
    int SaveCount() const { return saveCount; }
    bool IsDirty() const { return dirty; }

private:
    using Value = std::variant<int, float, std::string>;
    void Load();

    std::filesystem::path file;
    std::map<std::string, Value> values;
    bool dirty = false;
    int saveCount = 0;
};

// The current engine's store, as the app uses it.
class Prefs {
public:
    static PreferenceStore& Store();
    static int GetInt(const std::string& key, int defaultValue = 0) { return Store().GetInt(key, defaultValue); }
    static float GetFloat(const std::string& key, float defaultValue = 0) { return Store().GetFloat(key, defaultValue); }
    static std::string GetString(const std::string& key, const std::string& defaultValue = "") {
        return Store().GetString(key, defaultValue);
    }
    static void SetInt(const std::string& key, int value) { Store().SetInt(key, value); }
    static void SetFloat(const std::string& key, float value) { Store().SetFloat(key, value); }
    static void SetString(const std::string& key, const std::string& value) { Store().SetString(key, value); }
    static bool HasKey(const std::string& key) { return Store().HasKey(key); }
    static void DeleteKey(const std::string& key) { Store().DeleteKey(key); }
    static void DeleteAll() { Store().DeleteAll(); }
    static bool Save() { return Store().Save(); }
};

}  // namespace eng
