#pragma once
// One category of places of the collection "poi_categories".

#include <optional>
#include <string>

#include "app/data/RecordFields.h"

struct DB_POI_CATEGORY {
    std::optional<std::string> Name;     // "name": entry key in "CloudLocalization"
    std::optional<std::string> ID;       // "id": referred to by DB_POI::CategoryID
    std::optional<std::string> ImageID;  // "image_id"

    friend void from_json(const nlohmann::json& j, DB_POI_CATEGORY& r) {
        RecordFields::RequireObject(j);
        RecordFields::Read(j, "name", r.Name);
        RecordFields::Read(j, "id", r.ID);
        RecordFields::Read(j, "image_id", r.ImageID);
    }
};
