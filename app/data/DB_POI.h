#pragma once
// One place of interest of the collection "poi_content". Name and Description are entry keys in
// the table "CloudLocalization", not the texts themselves.

#include <optional>
#include <string>

#include "app/data/RecordFields.h"

struct DB_POI {
    std::optional<std::string> Name;        // "name"
    std::optional<std::string> Description; // "text"
    std::optional<std::string> CategoryID;  // "category": the ID of a DB_POI_CATEGORY
    std::optional<std::string> Location;    // "coordinates": "latitude,longitude"; empty for none
    std::optional<std::string> ARLocation;  // "arCoordinates": "x,y" on the AR map; empty for none
    std::optional<std::string> WebLink;     // "web_link"
    std::optional<std::string> ID;          // "id"
    std::optional<std::string> ImageID;     // "image_id": picture in the cloud image store

    friend void from_json(const nlohmann::json& j, DB_POI& r) {
        RecordFields::RequireObject(j);
        RecordFields::Read(j, "name", r.Name);
        RecordFields::Read(j, "text", r.Description);
        RecordFields::Read(j, "category", r.CategoryID);
        RecordFields::Read(j, "coordinates", r.Location);
        RecordFields::Read(j, "arCoordinates", r.ARLocation);
        RecordFields::Read(j, "web_link", r.WebLink);
        RecordFields::Read(j, "id", r.ID);
        RecordFields::Read(j, "image_id", r.ImageID);
    }
};
