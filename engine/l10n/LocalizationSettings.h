#pragma once
// The localization settings delivered with the app ("localization.json", see FORMAT.md): the
// locales in their order, the locale used on a first start, and which file holds which table.

#include <string>
#include <utility>
#include <vector>

#include "engine/l10n/Locale.h"

namespace eng {

struct LocalizationSettings {
    std::vector<Locale> locales;
    std::string startupLocale;  // a code of `locales`, or empty: the first locale
    // Collection name -> file stem, in the order of the file.
    std::vector<std::pair<std::string, std::string>> stringTables;
    std::vector<std::pair<std::string, std::string>> assetTables;

    const std::string* StringTableStem(const std::string& collection) const {
        for (auto& [name, stem] : stringTables)
            if (name == collection) return &stem;
        return nullptr;
    }
    const std::string* AssetTableStem(const std::string& collection) const {
        for (auto& [name, stem] : assetTables)
            if (name == collection) return &stem;
        return nullptr;
    }
};

}  // namespace eng
