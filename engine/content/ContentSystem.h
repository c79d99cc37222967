#pragma once
// The content system of one engine: content catalogs loaded from the app or a URL, the keys they
// list, where each bundle is fetched from, the bundle cache, and assets loaded by key (a key gives
// its asset, the asset its bundles, each bundle its URL and its cached file).
//
//   auto& content = eng::ContentSystem::Get();
//   content.RegisterPlaceholder("FlexibleContentDelivery.FlexiblePath", [] { return Root(); });
//   content.InitializeAsync().OnCompleted(*this, ...);   // main catalog, when the app ships one
//   content.LoadCatalogAsync("http://museum/Android/catalog_muzeum.json").OnCompleted(*this, ...);
//
// Load paths name placeholders ("{FlexibleContentDelivery.FlexiblePath}") that are read through
// registered functions each time a bundle's URL is asked for, so the engine never depends on the
// app and the answer follows the app's current choice of server.
//
// Operations complete in the providers phase of a later frame, never inside the call. The bundle
// half is a BundleStore: bundles fetched into the verified cache (in byte ranges, written on
// writer threads), opened in place and decoded by type. A bundle that several loads need at once
// is downloaded once. Loaded assets are counted: each successful LoadAssetAsync is matched by one
// Release, and the asset is dropped after the last.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/content/BundleCache.h"
#include "engine/content/BundleDownloader.h"
#include "engine/content/ContentCatalog.h"
#include "engine/content/ContentOperation.h"
#include "engine/core/Engine.h"

namespace eng {

// The typed asset and the bundle half (BundleAsset.h, BundleStore.h); declared only, so that
// users of the content system do not take in the decoded kinds.
class BundleAsset;
class BundleStore;
using BundleAssetPtr = std::shared_ptr<const BundleAsset>;

// Raised when the content system cannot start at all (no cache folder can be made).
class ContentError : public std::runtime_error {
public:
    explicit ContentError(const std::string& what) : std::runtime_error(what) {}
};

struct ContentSettings {
    // The catalog shipped with the app, registered as the main catalog; empty or missing: none.
    std::string mainCatalogFile;
    // Where downloaded bundles are kept; empty: "<persistent data>/ContentCache", or no disk cache
    // when the platform has no persistent folder.
    std::string cacheFolder;
    double catalogTimeoutSeconds = 30;
    // Bundle requests: range size, the time-out of one request, writer threads.
    BundleDownloadSettings download;
};

// An asset loaded by key, shared by every load of the key while one holds it.
struct LoadedAsset {
    std::string key;
    std::string type;
    // The entry's bytes for JSON descriptions and texts; null for pictures, clips and videos.
    std::shared_ptr<const std::string> bytes;
    // The asset decoded by its catalog type (a video stays in place in its bundle).
    BundleAssetPtr asset;
};

using CatalogHandle = std::shared_ptr<const ContentCatalog>;
using ContentInitOperation = ContentOperation<std::monostate>;
using CatalogOperation = ContentOperation<CatalogHandle>;
using AssetOperation = ContentOperation<LoadedAsset>;
using DownloadOperation = ContentOperation<std::monostate>;
using SizeOperation = ContentOperation<std::uint64_t>;

class ContentSystem final : public EngineSystem {
public:
    explicit ContentSystem(Engine& engine);
    ~ContentSystem() override;

    static ContentSystem& Get() { return Engine::Current().System<ContentSystem>(); }

    void SetSettings(ContentSettings value) { settings = std::move(value); }
    const ContentSettings& Settings() const { return settings; }

    // Brings the system up: the cache folder, then the main catalog when the app ships one (a
    // damaged one fails the operation). Later calls return the same operation. Throws ContentError
    // when the cache folder cannot be made.
    ContentInitOperation InitializeAsync();
    // The cache folder in use (empty: none); set by InitializeAsync.
    const std::string& CacheFolder() const { return cacheFolder; }

    // Loads a catalog from "http://", "https://" or "file://" and adds it to the catalogs; a
    // catalog from the same address replaces the one loaded before.
    CatalogOperation LoadCatalogAsync(const std::string& url);

    // The catalog shipped with the app, or null.
    CatalogHandle MainCatalog() const { return mainCatalog; }
    const std::vector<CatalogHandle>& Catalogs() const { return catalogs; }
    // Every key of every catalog, first catalog first, each once.
    std::vector<std::string> Keys() const;

    struct Location {
        CatalogHandle catalog;
        const CatalogAsset* asset = nullptr;
    };
    // The asset of `key` in the first catalog that lists it.
    std::optional<Location> Locate(std::string_view key) const;

    void RegisterPlaceholder(const std::string& name, std::function<std::string()> value);
    void UnregisterPlaceholder(const std::string& name);
    // `loadPath` with each "{Name}" replaced by its value now; nothing and `error` when a name is
    // not registered or its value cannot be read.
    std::optional<std::string> ResolveLoadPath(std::string_view loadPath, std::string& error) const;
    // The URL of a bundle, resolved now.
    std::optional<std::string> BundleUrl(const CatalogBundle& bundle, std::string& error) const;

    // Bytes still to download for `key`: the catalog sizes of its bundles that are not cached.
    // Nothing when no catalog lists the key. Never asks the network.
    std::optional<std::uint64_t> DownloadSize(std::string_view key) const;
    SizeOperation GetDownloadSizeAsync(const std::string& key);
    // Fetches the bundles `key` needs into the cache; progress by bytes of what was missing.
    DownloadOperation DownloadDependenciesAsync(const std::string& key);
    // Loads the asset of `key` (downloading its bundles first when needed). A non-empty
    // `expectedType` must equal the catalog's type of the asset.
    AssetOperation LoadAssetAsync(const std::string& key, const std::string& expectedType = "");
    // Gives back one successful load of `key`.
    void Release(const std::string& key);
    // Loads of `key` not yet given back.
    int ReferenceCount(const std::string& key) const;
    // Deletes the cached bundles of `key`; the number of files removed. Bundles that a loaded
    // asset still holds stay, and the operation fails naming them.
    ContentOperation<int> ClearDependencyCacheAsync(const std::string& key);
    // The bundle cache (a disabled one before InitializeAsync).
    BundleCache& Cache();
    // The bundle half; null before InitializeAsync.
    BundleStore* Bundles() { return store.get(); }

    // A root that ends in "=" (a query that names the file) gets the name percent-encoded;
    // any other root gets "/" and the name, with the slashes between them made one.
    static std::string JoinBundleUrl(std::string_view root, std::string_view name);
    // RFC 3986: everything but letters, digits and "-._~" as %XX.
    static std::string PercentEncode(std::string_view text);

private:
    void RunDeferred();
    void Defer(std::function<void()> action) { deferred.push_back(std::move(action)); }
    void AddCatalog(const CatalogHandle& catalog);
    void FinishCatalog(CatalogOperation op, const std::string& url, std::string_view text);
    // Fails `op` in a later frame when `key` is not listed or the system is not up; else the asset.
    template <class Op>
    std::optional<Location> Prepare(Op& op, const std::string& key);

    Engine& engine;
    FrameHookId hook;
    ContentSettings settings;
    std::optional<ContentInitOperation> initialization;
    std::string cacheFolder;
    CatalogHandle mainCatalog;
    std::vector<CatalogHandle> catalogs;
    std::map<std::string, std::function<std::string()>> placeholders;
    std::vector<std::function<void()>> deferred;
    BundleCache noCache;
    std::unique_ptr<BundleStore> store;
    // One entry per successful load not yet given back, by key.
    std::map<std::string, std::vector<BundleAssetPtr>, std::less<>> held;
};

}  // namespace eng
