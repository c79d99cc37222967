#pragma once
// Downloads through the fixed cloud catalog of AddressablesKeys, beside the catalog that the
// remote configuration chooses: Initialize loads that catalog, then content, texts and pictures
// are loaded by key through FlexibleContentDelivery::LoadAddressable (so the keys are recorded as
// cached). Before the catalog has loaded every download fails at once, without a request.
//
//   AddressablesDownloadAPI::Initialize().OnCompleted(*this, [this](const auto&) {
//       if (AddressablesDownloadAPI::addressesLoaded()) AddressablesDownloadAPI::DownloadJSON("notes");
//   });
//
// A successful download is matched by one eng::ContentSystem::Get().Release(key).

#include <string>

#include "engine/content/ContentSystem.h"

class AddressablesDownloadAPI {
public:
    static constexpr const char* kNotLoaded = "[Addressables] The content catalog is not loaded; call Initialize first";
    static constexpr const char* kNotImplemented = "not implemented before the content catalog has loaded";

    // Whether the catalog at AddressablesKeys::request() is loaded in this engine's content system.
    static bool addressesLoaded();

    // Brings the content system up when it is not, and loads the catalog.
    static eng::CatalogOperation Initialize();

    // A scene object's description (a prefab or content description).
    static eng::AssetOperation DownloadContent(const std::string& id);
    // A text asset.
    static eng::AssetOperation DownloadJSON(const std::string& id);
    // A picture (texture or sprite).
    static eng::AssetOperation DownloadImage(const std::string& id);
};
