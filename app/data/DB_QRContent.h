#pragma once
// What one printed QR code opens, from the collection "qr_content".

#include <optional>
#include <string>

#include "app/data/QRContentType.h"
#include "app/data/RecordFields.h"

struct DB_QRContent {
    std::optional<std::string> Id;                     // "id": the text encoded in the code
    std::optional<std::string> ContentType;            // "content_type"
    std::optional<std::string> Title = "";             // "title": entry key in "CloudLocalization"
    std::optional<std::string> Text = "";              // "text": entry key in "CloudLocalization"
    std::optional<std::string> BackgroundImageId = ""; // "background_image_id": empty for the default
    std::optional<std::string> ImageId = "";           // "image_id"
    std::optional<std::string> AudioId = "";           // "audio_id": entry key in the table "Audio"
    std::optional<std::string> WebLink = "";           // "web_link"
    bool IsLocked = false;                             // "is_locked": read, not acted on
    std::optional<std::string> FaceFilter = "none";    // "face_filter"

    // ContentType as the enumeration, compared exactly; anything else (null too) is EmbedWeb.
    ::QRContentType QRContentType() const;

    friend void from_json(const nlohmann::json& j, DB_QRContent& r) {
        RecordFields::RequireObject(j);
        RecordFields::Read(j, "id", r.Id);
        RecordFields::Read(j, "content_type", r.ContentType);
        RecordFields::Read(j, "title", r.Title);
        RecordFields::Read(j, "text", r.Text);
        RecordFields::Read(j, "background_image_id", r.BackgroundImageId);
        RecordFields::Read(j, "image_id", r.ImageId);
        RecordFields::Read(j, "audio_id", r.AudioId);
        RecordFields::Read(j, "web_link", r.WebLink);
        RecordFields::Read(j, "is_locked", r.IsLocked);
        RecordFields::Read(j, "face_filter", r.FaceFilter);
    }
};
