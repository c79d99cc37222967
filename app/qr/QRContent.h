#pragma once
// One openable content of a QR code, built from its database record.

#include <string>

#include "app/data/DB_QRContent.h"
#include "app/data/QRContentType.h"
#include "app/startup/PreferencesManager.h"
#include "engine/l10n/LocalizedAssetReference.h"
#include "engine/l10n/LocalizedString.h"

namespace QRHarbor {

class QRContent {
public:
    static constexpr const char* kDefaultBackground = "background_old_paper_texture.jpg";

    std::string id;  // the full code text the content answers to
    QRContentType contentType = QRContentType::EmbedWeb;
    eng::LocalizedAssetReference audioClip;      // table "Audio", the record's AudioId
    std::string backgroundImageReference;        // content key of the background picture
    std::string imageReference;                  // cloud picture id, extension dropped
    eng::LocalizedString title;                  // table "CloudLocalization"
    eng::LocalizedString textContent;            // table "CloudLocalization"
    std::string webLink;
    std::string faceFilter;
    PreferenceType preferenceType = PreferenceType::Premium;
    // The record's content type is one of the known texts (or absent, which means a web page).
    bool knownType = true;
    std::string typeText;  // the record's content type as it came

    QRContent() = default;
    explicit QRContent(const DB_QRContent& record);
    // A bare content: only the id (and so the clear id).
    explicit QRContent(std::string idIn);

    // Helpers::GetClearContent(id).
    const std::string& clearID() const { return clear; }

private:
    std::string clear;
};

}  // namespace QRHarbor
