#pragma once
// One translated text of the collection "localizations".

#include <optional>
#include <string>

#include "app/data/RecordFields.h"

struct DB_LocalizationData {
    std::optional<std::string> Key;       // "key": entry key in the table "CloudLocalization"
    std::optional<std::string> Language;  // "language": a locale code of the app
    std::optional<std::string> Content;   // "content": the translated text

    friend void from_json(const nlohmann::json& j, DB_LocalizationData& r) {
        RecordFields::RequireObject(j);
        RecordFields::Read(j, "key", r.Key);
        RecordFields::Read(j, "language", r.Language);
        RecordFields::Read(j, "content", r.Content);
    }
};
