#pragma once
// Turns a content folder into a catalog and bundles for one platform folder (README.md beside
// this file). The output depends on nothing but the input: entries in byte order of their names,
// headers without times or owners, the catalog written with a fixed member order, so the same
// folder gives the same bytes on every machine.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace contentpack {

struct PackOptions {
    std::filesystem::path source;   // holds content.json
    std::filesystem::path out;      // the platform folder goes under it
    // Optional: a folder of generated files (the build's spoken commentaries). Its files count as
    // lying in the source folder, in the bundles of their folders (a name in both is an error);
    // a content.json in it may list more "assets".
    std::filesystem::path extra;
    std::string platform = "StandaloneWindows64";
    std::string catalogName;        // empty: the manifest's, else "catalog_muzeum.json"
    std::string loadPath;           // empty: the manifest's, else "{FlexibleContentDelivery.FlexiblePath}"
};

struct PackedBundle {
    std::string name;
    std::uint64_t size = 0;
    std::string sha256;
    std::size_t entries = 0;
};

struct PackResult {
    std::filesystem::path catalog;
    std::vector<PackedBundle> bundles;
    std::size_t assets = 0;
};

class ContentPacker {
public:
    static constexpr const char* kManifest = "content.json";
    static constexpr std::size_t kMaxManifestBytes = 1024 * 1024;
    static constexpr int kMaxManifestDepth = 16;  // objects and arrays inside each other

    // Packs `options.source`; nothing with `error` set when the input is wrong (then no catalog
    // is written, and an earlier one in the platform folder stays as it was).
    static std::optional<PackResult> Pack(const PackOptions& options, std::string& error);
};

}  // namespace contentpack
