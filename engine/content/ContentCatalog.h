#pragma once
// A content catalog: the bundles of one content build and the assets they hold, by key. The
// format is ours and written down in README.md beside this file. Parsing is bounded and strict:
// any value out of place fails the whole catalog with an error that names it, so a damaged
// catalog never half-loads.
//
//   std::string error;
//   auto catalog = eng::ContentCatalog::Parse(text, "http://museum/Android/catalog.json", error);
//   if (!catalog) eng::Log::Error("[Content] {}", error);

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace eng {

struct CatalogBundle {
    std::string name;          // file name on the server, "ar_main.bundle"
    std::uint64_t sizeBytes = 0;
    std::string sha256;        // 64 lower-case hexadecimal digits
    std::string loadPath;      // root the bundle is fetched from; may name placeholders "{Name}"
};

struct CatalogAsset {
    std::string key;           // what the app asks for, "ARContent", "N CZ"
    std::string type;          // what the entry holds, "ContentInfo", "TextAsset", "Texture2D", ...
    std::string bundle;        // the bundle that holds the entry
    std::string entry;         // the path of the entry inside that bundle
    std::vector<std::string> dependencies;  // further bundles the asset needs
};

class ContentCatalog {
public:
    static constexpr int kFormat = 1;
    static constexpr std::size_t kMaxBytes = 8 * 1024 * 1024;
    static constexpr std::size_t kMaxBundles = 10000;
    static constexpr std::size_t kMaxAssets = 100000;
    static constexpr std::size_t kMaxDependencies = 256;
    static constexpr std::size_t kMaxKeyLength = 256;
    static constexpr std::size_t kMaxNameLength = 128;
    static constexpr std::size_t kMaxEntryLength = 512;
    static constexpr std::size_t kMaxLoadPathLength = 2048;
    static constexpr std::uint64_t kMaxBundleBytes = std::uint64_t{64} * 1024 * 1024 * 1024;

    // The catalog, or nothing with `error` set. `source` is where the text came from.
    static std::optional<ContentCatalog> Parse(std::string_view text, std::string source, std::string& error);

    // The placeholder names in a load path ("{A}/x/{B}" gives A and B), or nothing when a brace
    // is out of place.
    static std::optional<std::vector<std::string>> PlaceholderNames(std::string_view loadPath);

    const std::string& Source() const { return source; }
    const std::vector<CatalogBundle>& Bundles() const { return bundles; }
    const std::vector<CatalogAsset>& Assets() const { return assets; }
    // The asset keys in catalog order.
    std::vector<std::string> Keys() const;

    const CatalogAsset* FindAsset(std::string_view key) const;
    const CatalogBundle* FindBundle(std::string_view name) const;
    // The bundles an asset needs: its own first, then its dependencies, each once.
    std::vector<const CatalogBundle*> BundlesFor(const CatalogAsset& asset) const;

private:
    std::string source;
    std::vector<CatalogBundle> bundles;
    std::vector<CatalogAsset> assets;
    std::unordered_map<std::string, std::size_t> bundleIndex;
    std::unordered_map<std::string, std::size_t> assetIndex;
};

}  // namespace eng
