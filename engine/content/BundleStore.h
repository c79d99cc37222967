#pragma once
// The bundle half of the content system (ContentSystem owns one and the app goes through that):
// assets by catalog entry, out of bundles that are fetched into the bundle cache when missing and
// opened in place, with reference counts.
//
//   eng::BundleStore store(engine, {cacheFolder}, [&](const eng::CatalogBundle& b, std::string& error) {
//       return content.BundleUrl(b, error);            // placeholders resolved per request
//   });
//   auto op = store.LoadAsync(catalog, *asset, [](std::uint64_t done, std::uint64_t total) {...});
//   op.OnCompleted([&](const auto& done) { if (done.Succeeded()) use(*done.Result()); });
//   ...
//   store.Release(*op.Result());                        // once per successful load
//
// - Download sizes are the catalog's sizes of the bundles not in the cache: no request is made.
// - Cached files not yet checked in this run are hashed on a writer thread before a download.
// - A download that does not fit into the free space (NativeServices' disk) fails before any
//   byte is fetched, with an error that starts with kNotEnoughSpace.
// - Each successful load holds one reference to the asset, and the asset holds its bundles open;
//   the last Release drops the asset from memory and closes bundles nothing else holds.
// - Operations complete on the main thread in a later frame, never inside the call.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/BundleArchive.h"
#include "engine/content/BundleAsset.h"
#include "engine/content/BundleAssetDecoder.h"
#include "engine/content/BundleCache.h"
#include "engine/content/BundleDownloader.h"
#include "engine/content/ContentCatalog.h"
#include "engine/content/ContentOperation.h"
#include "engine/core/Engine.h"

namespace eng {

struct BundleStoreSettings {
    std::filesystem::path cacheFolder;
    BundleDownloadSettings download;
    BundleAssetLimits limits;
};

// The URL a bundle is fetched from now, or nothing with `error` set.
using BundleUrlResolver = std::function<std::optional<std::string>(const CatalogBundle&, std::string& error)>;
// Bytes fetched so far of the bytes that were missing.
using BundleProgress = std::function<void(std::uint64_t doneBytes, std::uint64_t totalBytes)>;
using BundleDownloadOperation = ContentOperation<std::uint64_t>;  // the bytes fetched
using AssetLoadOperation = ContentOperation<BundleAssetPtr>;

class BundleStore {
public:
    static constexpr std::string_view kNotEnoughSpace = "Not enough free space";

    BundleStore(Engine& engine, BundleStoreSettings settings, BundleUrlResolver resolver);
    ~BundleStore();
    BundleStore(const BundleStore&) = delete;
    BundleStore& operator=(const BundleStore&) = delete;

    BundleCache& Cache() { return cache; }

    // Bytes of the asset's bundles (its own and its dependencies) that are not cached yet.
    std::uint64_t DownloadSize(const ContentCatalog& catalog, const CatalogAsset& asset) const;
    // Fetches the asset's missing bundles into the cache.
    BundleDownloadOperation DownloadAsync(const std::shared_ptr<const ContentCatalog>& catalog, const CatalogAsset& asset,
                                          BundleProgress progress = {});
    // Fetches what is missing, opens the bundles and loads the asset; one reference on success.
    AssetLoadOperation LoadAsync(const std::shared_ptr<const ContentCatalog>& catalog, const CatalogAsset& asset, BundleProgress progress = {});

    // Drops one reference of a loaded asset; false (and a warning) when it holds none.
    bool Release(const BundleAssetPtr& asset);
    int ReferenceCount(const BundleAssetPtr& asset) const;
    std::size_t LoadedAssetCount() const { return loaded.size(); }
    std::size_t OpenBundleCount() const { return open.size(); }

    // Deletes the cached bundles of the asset (its own and its dependencies); how many files went.
    // Bundles that a loaded asset holds or that are being fetched stay, named in `kept`.
    int ClearCache(const ContentCatalog& catalog, const CatalogAsset& asset, std::vector<std::string>& kept);

private:
    struct OpenBundle {
        std::shared_ptr<const BundleArchive> archive;
        int references = 0;
    };
    struct Loaded {
        BundleAssetPtr asset;
        int references = 0;
        std::vector<std::string> bundleFiles;
    };

    void Defer(std::function<void()> action) { deferred.push_back(std::move(action)); }
    // The download once every cached file is checked: fetches what is not verified.
    void FetchMissing(BundleDownloadOperation op, const std::shared_ptr<const ContentCatalog>& catalog,
                      const CatalogAsset* asset, BundleProgress progress);
    // Downloads what is missing, then loads; a bundle found damaged on opening is fetched again
    // once when `mayRefetch`.
    void FetchAndLoad(AssetLoadOperation op, const std::shared_ptr<const ContentCatalog>& catalog,
                      const CatalogAsset* asset, BundleProgress progress, bool mayRefetch);
    // Opens the bundles and makes the asset; nothing with `error` on failure.
    BundleAssetPtr Load(const ContentCatalog& catalog, const CatalogAsset& asset, std::string& error);
    std::shared_ptr<const BundleArchive> OpenArchive(const CatalogBundle& bundle, std::string& error);
    static std::string Identity(const CatalogAsset& asset, const CatalogBundle& bundle);

    Engine& engine;
    BundleStoreSettings settings;
    BundleUrlResolver resolver;
    BundleCache cache;
    BundleDownloader downloader;
    FrameHookId hook;
    std::vector<std::function<void()>> deferred;
    std::map<std::string, OpenBundle> open;                 // by cache file name
    std::map<std::string, Loaded> loaded;                   // by identity
    std::map<const BundleAsset*, std::string> identities;   // loaded asset -> identity
};

}  // namespace eng
