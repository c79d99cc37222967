/*
 * Turns the JSON text of the settings, string table and asset table files into engine objects, or
 * into an empty result with a message in `error`. The three parsers start in ParseObject, which
 * applies the size, depth and version checks, and then walk the members, stopping at the first
 * fault so that a half-read result is not handed out. String and asset tables share TableEntries,
 * which ties a file to the collection, and for strings the locale, it was asked for. The helpers
 * return pointers into the parsed document, so that document must stay alive while they are used.
 * No state is kept between calls.
 */
#include "engine/l10n/TableFileFormat.h"

#include <nlohmann/json.hpp>
#include <unordered_set>

#include "engine/core/JsonReader.h"

namespace eng {

namespace {

using json = nlohmann::json;

// Plain ASCII ranges do not depend on the C locale, and the bytes of multi-byte UTF-8 characters
// count as neither letters nor digits.
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::optional<json> ParseObject(std::string_view text, std::string& error) {
    JsonError jsonError;
    auto doc = JsonReader::Parse(text, {TableFileFormat::kMaxFileBytes, TableFileFormat::kMaxDepth}, jsonError);
    switch (jsonError.kind) {
        case JsonError::Kind::None: break;
        case JsonError::Kind::TooLarge:
            error = "the file is larger than " + std::to_string(TableFileFormat::kMaxFileBytes) + " bytes";
            return std::nullopt;
        case JsonError::Kind::TooDeep:
            error = "the file is nested deeper than " + std::to_string(TableFileFormat::kMaxDepth) + " levels";
            return std::nullopt;
        case JsonError::Kind::Syntax:
            error = "not valid JSON";
            return std::nullopt;
    }
    // Reached with kind None alone; the dereference relies on JsonReader::Parse giving a document
    // in that case.
    if (!doc->is_object()) {
        error = "the file is not a JSON object";
        return std::nullopt;
    }
    auto format = doc->find("format");
    // The type test has to come before get, which throws on a string. It also refuses 1.0, which
    // the JSON library holds as a float.
    if (format == doc->end() || !format->is_number_integer() || format->get<long long>() != TableFileFormat::kVersion) {
        error = "\"format\" must be " + std::to_string(TableFileFormat::kVersion);
        return std::nullopt;
    }
    return doc;
}

// Gives null both for a missing member and for one that is not a string, so callers report the two
// alike. The pointer refers to the string inside `object` and lasts as long as that does.
const std::string* StringMember(const json& object, const char* name) {
    auto it = object.find(name);
    if (it == object.end() || !it->is_string()) return nullptr;
    return it->get_ptr<const std::string*>();
}

// Appends the listed tables to `out` in file order. On failure `out` may already hold the earlier
// ones, so the caller has to drop it, as ParseSettings does.
bool ReadTableList(const json& doc, const char* member, std::vector<std::pair<std::string, std::string>>& out,
                   std::string& error) {
    auto it = doc.find(member);
    // A missing list is allowed and leaves `out` as it was.
    if (it == doc.end()) return true;
    if (!it->is_array() || it->size() > TableFileFormat::kMaxTables) {
        error = std::string("\"") + member + "\" must be an array of at most " +
                std::to_string(TableFileFormat::kMaxTables) + " tables";
        return false;
    }
    for (auto& table : *it) {
        const std::string* collection = table.is_object() ? StringMember(table, "collection") : nullptr;
        const std::string* file = table.is_object() ? StringMember(table, "file") : nullptr;
        if (!collection || !TableFileFormat::IsValidCollectionName(*collection)) {
            error = std::string("a table of \"") + member + "\" has no valid \"collection\"";
            return false;
        }
        if (!file || !TableFileFormat::IsValidFileStem(*file)) {
            error = "the table \"" + *collection + "\" has no valid \"file\"";
            return false;
        }
        // A linear search is enough because the list is capped above: 256 tables cost at most 256
        // * 255 / 2 = 32640 comparisons. Collection names alone are compared, so two collections
        // may name the same file.
        for (auto& [name, stem] : out)
            if (name == *collection) {
                error = "the table \"" + *collection + "\" is listed twice";
                return false;
            }
        out.emplace_back(*collection, *file);
    }
    return true;
}

// Checks the "collection" (and "locale") members and returns the entries array.
const json* TableEntries(const json& doc, const std::string& collection, const std::string* localeCode,
                         std::string& error) {
    auto* named = StringMember(doc, "collection");
    if (!named || *named != collection) {
        error = "the file is not the table \"" + collection + "\"";
        return nullptr;
    }
    // Asset tables pass null here, and a "locale" member in their file is then not looked at.
    if (localeCode) {
        auto* locale = StringMember(doc, "locale");
        if (!locale || *locale != *localeCode) {
            error = "the file is not the locale \"" + *localeCode + "\" of \"" + collection + "\"";
            return nullptr;
        }
    }
    auto it = doc.find("entries");
    if (it == doc.end() || !it->is_array()) {
        error = "\"entries\" must be an array";
        return nullptr;
    }
    // Checked before the caller builds a table; exactly kMaxEntries entries still pass.
    if (it->size() > TableFileFormat::kMaxEntries) {
        error = "more than " + std::to_string(TableFileFormat::kMaxEntries) + " entries";
        return nullptr;
    }
    // Points into `doc`, which the caller keeps alive while it loops over the entries.
    return &*it;
}

// Takes null so that the result of StringMember can be passed straight in. The limit counts bytes,
// not characters: "č" takes two, so 128 of them fill the 256.
bool ValidKey(const std::string* key) { return key && !key->empty() && key->size() <= TableFileFormat::kMaxKeyBytes; }

}  // namespace

// Reads a primary code of 2 or 3 letters, then subtags of 1 to 8 letters or digits, each after a
// hyphen. "zh-Hant" passes with lengths 2 and 4; "pt-" fails because its subtag is empty, and "e"
// because one letter is too short.
bool TableFileFormat::IsValidLocaleCode(std::string_view code) {
    if (code.empty() || code.size() > 16) return false;
    size_t i = 0, primary = 0;
    while (i < code.size() && IsAlpha(code[i])) ++i, ++primary;
    if (primary < 2 || primary > 3) return false;
    while (i < code.size()) {
        // The letter or digit loops stop at the first other character, so "en_US" is refused here
        // at its underscore.
        if (code[i] != '-') return false;
        ++i;
        size_t length = 0;
        while (i < code.size() && (IsAlpha(code[i]) || IsDigit(code[i]))) ++i, ++length;
        if (length < 1 || length > 8) return false;
    }
    return true;
}

bool TableFileFormat::IsValidCollectionName(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name)
        if (!IsAlpha(c) && !IsDigit(c) && c != ' ' && c != '_' && c != '-') return false;
    return true;
}

// Unlike a collection name, a stem may not contain a space. Without dots or separators it cannot
// bring its own extension or folder. The longest string table name built from a valid stem and
// code is 64 + 1 + 16 + 5 = 86 characters, within the 128 of IsValidFileName.
bool TableFileFormat::IsValidFileStem(std::string_view stem) {
    if (stem.empty() || stem.size() > 64) return false;
    for (char c : stem)
        if (!IsAlpha(c) && !IsDigit(c) && c != '_' && c != '-') return false;
    return true;
}

bool TableFileFormat::IsValidFileName(std::string_view name) {
    // The empty test must stay first, since front() on an empty view is undefined. Refusing a
    // leading dot rules out "." and "..", and the character list below has no path separator.
    if (name.empty() || name.size() > 128 || name.front() == '.') return false;
    for (char c : name)
        if (!IsAlpha(c) && !IsDigit(c) && c != '_' && c != '-' && c != '.' && c != ' ') return false;
    return true;
}

// The locales are read before "startupLocale", because that member is checked against the finished
// list.
std::optional<LocalizationSettings> TableFileFormat::ParseSettings(std::string_view text, std::string& error) {
    auto doc = ParseObject(text, error);
    if (!doc) return std::nullopt;
    LocalizationSettings settings;
    auto locales = doc->find("locales");
    if (locales == doc->end() || !locales->is_array() || locales->empty() || locales->size() > kMaxLocales) {
        error = "\"locales\" must be an array of 1 to " + std::to_string(kMaxLocales) + " locales";
        return std::nullopt;
    }
    for (auto& locale : *locales) {
        const std::string* code = locale.is_object() ? StringMember(locale, "code") : nullptr;
        const std::string* name = locale.is_object() ? StringMember(locale, "name") : nullptr;
        if (!code || !IsValidLocaleCode(*code)) {
            error = "a locale has no valid \"code\"";
            return std::nullopt;
        }
        if (!name || name->empty() || name->size() > kMaxKeyBytes) {
            error = "the locale \"" + *code + "\" has no valid \"name\"";
            return std::nullopt;
        }
        // Codes are compared exactly, so "en" and "EN" count as two locales.
        for (auto& known : settings.locales)
            if (known.code == *code) {
                error = "the locale \"" + *code + "\" is listed twice";
                return std::nullopt;
            }
        settings.locales.push_back({*code, *name});
    }
    // This member is optional; without it the settings keep their default startupLocale. A value
    // that is not a string leaves `known` false and gets the same message as an unlisted code.
    if (auto it = doc->find("startupLocale"); it != doc->end()) {
        bool known = false;
        if (it->is_string())
            for (auto& locale : settings.locales) known = known || locale.code == it->get<std::string>();
        if (!known) {
            error = "\"startupLocale\" must be the code of a listed locale";
            return std::nullopt;
        }
        settings.startupLocale = it->get<std::string>();
    }
    // The two lists are checked for duplicates separately, so a string table and an asset table
    // may share a collection name.
    if (!ReadTableList(*doc, "stringTables", settings.stringTables, error)) return std::nullopt;
    if (!ReadTableList(*doc, "assetTables", settings.assetTables, error)) return std::nullopt;
    return settings;
}

// Fills the table entry by entry and gives up the whole table at the first bad entry.
std::unique_ptr<StringTable> TableFileFormat::ParseStringTable(std::string_view text, const std::string& collection,
                                                               const std::string& localeCode, std::string& error) {
    auto doc = ParseObject(text, error);
    if (!doc) return nullptr;
    auto* entries = TableEntries(*doc, collection, &localeCode, error);
    if (!entries) return nullptr;
    auto table = std::make_unique<StringTable>(collection, localeCode);
    for (auto& entry : *entries) {
        const std::string* key = entry.is_object() ? StringMember(entry, "key") : nullptr;
        if (!ValidKey(key)) {
            // The number of entries added so far serves as a position counted from zero: after two
            // good entries, a bad third one is reported as entry 2.
            error = "entry " + std::to_string(table->Count()) + " has no valid \"key\" (1 to " +
                    std::to_string(kMaxKeyBytes) + " bytes)";
            return nullptr;
        }
        // Needs no is_object test of its own: a valid key was just found in the entry, so it is an
        // object.
        const std::string* value = StringMember(entry, "value");
        // An empty value is accepted, unlike an empty key.
        if (!value || value->size() > kMaxValueBytes) {
            error = "the entry \"" + *key + "\" has no valid \"value\" (at most " + std::to_string(kMaxValueBytes) +
                    " bytes)";
            return nullptr;
        }
        // An entry without "smart" is plain text. The type test before get refuses 1 or "true"
        // instead of letting get throw.
        bool smart = false;
        if (auto it = entry.find("smart"); it != entry.end()) {
            if (!it->is_boolean()) {
                error = "\"smart\" of the entry \"" + *key + "\" must be true or false";
                return nullptr;
            }
            smart = it->get<bool>();
        }
        // Has to run before AddEntry, while a match can still only come from an earlier entry.
        if (table->Find(*key)) {
            error = "the key \"" + *key + "\" appears twice";
            return nullptr;
        }
        table->AddEntry(*key, *value, smart);
    }
    return table;
}

// Follows the same path as ParseStringTable, but passes no locale to TableEntries.
std::unique_ptr<AssetTable> TableFileFormat::ParseAssetTable(std::string_view text, const std::string& collection,
                                                             std::string& error) {
    auto doc = ParseObject(text, error);
    if (!doc) return nullptr;
    auto* entries = TableEntries(*doc, collection, nullptr, error);
    if (!entries) return nullptr;
    auto table = std::make_unique<AssetTable>(collection);
    // Holds the keys met so far. Two entries may share a "keyName", but not a "key".
    std::unordered_set<std::string> seen;
    for (auto& entry : *entries) {
        const std::string* key = entry.is_object() ? StringMember(entry, "key") : nullptr;
        const std::string* keyName = entry.is_object() ? StringMember(entry, "keyName") : nullptr;
        // The key is checked first because the later messages quote it through the pointer.
        if (!ValidKey(key)) {
            error = "entry " + std::to_string(table->Count()) + " has no valid \"key\"";
            return nullptr;
        }
        if (!ValidKey(keyName)) {
            error = "the entry \"" + *key + "\" has no valid \"keyName\"";
            return nullptr;
        }
        if (!seen.insert(*key).second) {
            error = "the key \"" + *key + "\" appears twice";
            return nullptr;
        }
        table->AddEntry(*key, *keyName);
    }
    return table;
}

}  // namespace eng
