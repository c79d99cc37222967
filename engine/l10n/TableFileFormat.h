#pragma once
// Reads the localization files of FORMAT.md: the settings, string tables and asset tables. Every
// reader is bounded (file size, entry count, key and value lengths) and reports what is wrong in
// `error` instead of throwing.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/l10n/AssetTable.h"
#include "engine/l10n/LocalizationSettings.h"
#include "engine/l10n/StringTable.h"

namespace eng {

class TableFileFormat {
public:
    static constexpr int kVersion = 1;
    static constexpr std::size_t kMaxFileBytes = 4 * 1024 * 1024;
    static constexpr int kMaxDepth = 16;  // objects and arrays inside each other
    static constexpr std::size_t kMaxEntries = 100000;
    static constexpr std::size_t kMaxLocales = 64;
    static constexpr std::size_t kMaxTables = 256;
    static constexpr std::size_t kMaxKeyBytes = 256;
    static constexpr std::size_t kMaxValueBytes = 64 * 1024;

    static std::optional<LocalizationSettings> ParseSettings(std::string_view text, std::string& error);
    // A table file must name the collection and locale it was asked for.
    static std::unique_ptr<StringTable> ParseStringTable(std::string_view text, const std::string& collection,
                                                         const std::string& localeCode, std::string& error);
    static std::unique_ptr<AssetTable> ParseAssetTable(std::string_view text, const std::string& collection,
                                                       std::string& error);

    // "<stem>.<code>.json" and "<stem>.json".
    static std::string StringTableFileName(const std::string& stem, const std::string& localeCode) {
        return stem + "." + localeCode + ".json";
    }
    static std::string AssetTableFileName(const std::string& stem) { return stem + ".json"; }

    // A language code with optional subtags: "cs", "en", "pt-BR", "zh-Hant" (at most 16 characters).
    static bool IsValidLocaleCode(std::string_view code);
    // Letters, digits, spaces, "_" and "-", 1 to 64 characters: "UI Text", "CloudLocalization".
    static bool IsValidCollectionName(std::string_view name);
    // Letters, digits, "_" and "-", 1 to 64 characters.
    static bool IsValidFileStem(std::string_view stem);
    // A plain file name: letters, digits, "_", "-", "." and spaces, not starting with ".", at
    // most 128 characters.
    static bool IsValidFileName(std::string_view name);
};

}  // namespace eng
