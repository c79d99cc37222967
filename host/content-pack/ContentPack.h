#pragma once
// Turns a content folder into a catalog and its bundles, as the app's content system reads them
// (engine/content/README.md).
//
// The content folder holds one sub-folder per bundle ("ar_main" becomes "ar_main.bundle", holding
// the sub-folder's files under their paths relative to it) and "content.json", the assets:
//
//   {"assets": [{"key": "ARContent", "type": "ContentInfo", "bundle": "ar_main.bundle",
//                "entry": "ar/root.json", "dependencies": ["shared.bundle"]}]}
//
// The output is reproducible: the same content gives the same bytes. Bundles are written first
// and the catalog last, each under a temporary name and then renamed, so a reader never sees a
// catalog that names a missing or half-written bundle.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace content_pack {

struct PackOptions {
    std::filesystem::path contentDir;
    std::filesystem::path outDir;
    std::string platform;  // not empty: written under outDir/platform
    std::string catalogName = "catalog_muzeum.json";
    std::string loadPath = "{FlexibleContentDelivery.FlexiblePath}";
};

struct PackResult {
    std::filesystem::path folder;
    std::filesystem::path catalogFile;
    std::vector<std::string> bundles;
    std::size_t assets = 0;
};

class ContentPack {
public:
    static constexpr std::uintmax_t kMaxFileBytes = 512ull * 1024 * 1024;
    static constexpr std::size_t kMaxManifestBytes = 8 * 1024 * 1024;

    static std::optional<PackResult> Pack(const PackOptions& options, std::string& error);
};

}  // namespace content_pack
