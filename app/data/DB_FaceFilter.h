#pragma once
// One face filter of the collection "face_filters".

#include <optional>
#include <string>

#include "app/data/RecordFields.h"

struct DB_FaceFilter {
    std::optional<std::string> Name;           // "name": matched against DB_QRContent::FaceFilter
    std::optional<std::string> InstagramLink;  // "instagram_link"
    std::optional<std::string> FacebookLink;   // "facebook_link"

    friend void from_json(const nlohmann::json& j, DB_FaceFilter& r) {
        RecordFields::RequireObject(j);
        RecordFields::Read(j, "name", r.Name);
        RecordFields::Read(j, "instagram_link", r.InstagramLink);
        RecordFields::Read(j, "facebook_link", r.FacebookLink);
    }
};
