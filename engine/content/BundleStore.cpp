/*
 * Turns a catalog entry into a loaded asset in stages: unchecked cached files are hashed, what is
 * still not verified is fetched, then the bundles are opened and decoded. LoadAsync starts from
 * DownloadAsync and decodes when that completes; both paths through DownloadAsync end in
 * FetchMissing. Three maps carry the ownership: `identities` leads from an asset pointer to its
 * entry in `loaded`, and that entry names the files it holds in `open`. The maps and the deferred
 * list have no lock, so calls belong on the main thread, where the downloader's callbacks also
 * run.
 */
#include "engine/content/BundleStore.h"

#include "engine/core/Log.h"
#include "engine/native/NativeServices.h"
#include "engine/net/HttpClient.h"

namespace eng {

// `settingsValue` is already moved from when the cache and the downloader are built, so both read
// the member `settings`. That relies on `settings` being declared before them in the class.
BundleStore::BundleStore(Engine& engineIn, BundleStoreSettings settingsValue, BundleUrlResolver resolverValue)
    : engine(engineIn),
      settings(std::move(settingsValue)),
      resolver(std::move(resolverValue)),
      cache(settings.cacheFolder),
      downloader(engine, cache, engine.System<HttpClient>(), settings.download) {
    // A write cut short by the end of the process leaves only a ".part" file: never a cached bundle.
    cache.RemoveLeftovers();
    // Actions run from a list moved out of `deferred`, so one that calls Defer again adds to the
    // next run and does not disturb this loop.
    hook = engine.AddFrameHook(FramePhase::Providers, [this] {
        auto now = std::move(deferred);
        deferred.clear();
        for (auto& action : now) action();
    });
}

// The hook captures `this`, so it has to go before the members do. Actions still deferred at this
// point are dropped without running.
BundleStore::~BundleStore() { engine.RemoveFrameHook(hook); }

// Catalogs that agree on all four parts share one loaded asset, while the same key with another
// cache file, entry or type gets its own. The line breaks keep "ab" + "c" apart from "a" + "bc".
std::string BundleStore::Identity(const CatalogAsset& asset, const CatalogBundle& bundle) {
    return asset.key + '\n' + BundleCache::FileName(bundle) + '\n' + asset.entry + '\n' + asset.type;
}

// Presence counts here, not verification: a cached file that later fails its check adds 0 now but
// is still fetched by DownloadAsync.
std::uint64_t BundleStore::DownloadSize(const ContentCatalog& catalog, const CatalogAsset& asset) const {
    std::uint64_t bytes = 0;
    for (const CatalogBundle* bundle : catalog.BundlesFor(asset)) {
        if (!cache.Has(*bundle)) bytes += bundle->sizeBytes;
    }
    return bytes;
}

BundleDownloadOperation BundleStore::DownloadAsync(const std::shared_ptr<const ContentCatalog>& catalog, const CatalogAsset& asset,
                                                   BundleProgress progress) {
    BundleDownloadOperation op("download " + asset.key);
    // Cached files not yet checked in this run are hashed on a writer thread first; those found
    // damaged are deleted and so join the bundles to fetch.
    std::vector<const CatalogBundle*> unchecked;
    for (const CatalogBundle* bundle : catalog->BundlesFor(asset)) {
        if (cache.Has(*bundle) && !cache.IsVerified(*bundle)) unchecked.push_back(bundle);
    }
    if (unchecked.empty()) {
        FetchMissing(op, catalog, &asset, std::move(progress));
        return op;
    }
    // Counts down across the handlers, which all run on the main thread, so a plain number is
    // enough. With three unchecked files the third answer brings it to 0 and starts the fetch.
    auto remaining = std::make_shared<std::size_t>(unchecked.size());
    const CatalogAsset* entry = &asset;  // lives as long as `catalog`, which the handler holds
    for (const CatalogBundle* bundle : unchecked) {
        // The outcome is ignored because FetchMissing asks the cache again for each bundle.
        downloader.Verify(*bundle, [this, op, catalog, entry, progress, remaining](bool) {
            if (--*remaining == 0) FetchMissing(op, catalog, entry, progress);
        });
    }
    return op;
}

void BundleStore::FetchMissing(BundleDownloadOperation op, const std::shared_ptr<const ContentCatalog>& catalog,
                               const CatalogAsset* entry, BundleProgress progress) {
    const CatalogAsset& asset = *entry;
    std::vector<const CatalogBundle*> missing;
    std::uint64_t total = 0;
    for (const CatalogBundle* bundle : catalog->BundlesFor(asset)) {
        if (cache.IsVerified(*bundle)) continue;
        missing.push_back(bundle);
        total += bundle->sizeBytes;
    }
    if (missing.empty()) {
        // Deferred so that the caller can attach its handlers first. A progress callback must
        // expect a total of 0 here.
        Defer([op, progress]() mutable {
            if (progress) progress(0, 0);
            op.Succeed(0);
        });
        return;
    }

    auto freeBytes = engine.System<NativeServices>().Disk().FreeBytes(cache.Folder().string());
    // Without a figure for the free space the check is skipped. An exact fit passes: 300 bytes
    // into 300 go ahead, 301 fail.
    if (freeBytes && total > *freeBytes) {
        std::string error = std::string(kNotEnoughSpace) + " for " + asset.key + ": " + std::to_string(total) +
                            " bytes to download, " + std::to_string(*freeBytes) + " bytes free";
        Log::Error("[Content] {}", error);
        Defer([op, error]() mutable { op.Fail(error); });
        return;
    }

    // Every address is resolved before the first Fetch, so one unknown address fails the operation
    // with no transfer started.
    std::vector<std::string> urls;
    for (const CatalogBundle* bundle : missing) {
        std::string error;
        auto url = resolver ? resolver(*bundle, error) : std::nullopt;
        if (!url) {
            if (error.empty()) error = "no address is known for the bundle " + bundle->name;
            Log::Error("[Content] {}", error);
            Defer([op, error]() mutable { op.Fail(error); });
            return;
        }
        urls.push_back(*url);
    }

    struct Progress {
        std::map<std::string, std::uint64_t> bytes;  // by bundle name
        std::size_t remaining = 0;
        std::string error;
        std::uint64_t total = 0;
        BundleProgress report;
    };
    auto state = std::make_shared<Progress>();
    state->remaining = missing.size();
    state->total = total;
    state->report = std::move(progress);
    for (std::size_t i = 0; i < missing.size(); ++i) {
        // Copied, since these handlers keep neither the local list nor the catalog alive.
        const std::string name = missing[i]->name;
        downloader.Fetch(
            *missing[i], urls[i],
            [op, state](const std::string& error) mutable {
                // The first error is kept, but the operation ends only when every fetch has
                // reported. If the second of three fails, it fails after the third.
                if (!error.empty() && state->error.empty()) state->error = error;
                if (--state->remaining > 0) return;
                if (state->error.empty()) op.Succeed(state->total);
                else op.Fail(state->error);
            },
            [op, state, name](std::uint64_t bytes) mutable {
                // `bytes` is a running count per bundle, so it replaces the old value. With
                // bundles of 60 and 40 bytes at 30 and 20, the sum is 50 of 100 and the fraction
                // 0.5.
                state->bytes[name] = bytes;
                std::uint64_t done = 0;
                for (const auto& perBundle : state->bytes) done += perBundle.second;
                op.SetPercent(static_cast<float>(double(done) / double(state->total)));
                if (state->report) state->report(done, state->total);
            });
    }
}

AssetLoadOperation BundleStore::LoadAsync(const std::shared_ptr<const ContentCatalog>& catalog, const CatalogAsset& asset,
                                          BundleProgress progress) {
    AssetLoadOperation op("load " + asset.key);
    // Checked before the download, so a type that cannot be decoded costs no transfer.
    if (!BundleAssetDecoder::IsKnownType(asset.type)) {
        std::string error = "the asset " + asset.key + " has the type \"" + asset.type + "\", which cannot be loaded";
        Log::Error("[Content] {}", error);
        Defer([op, error]() mutable { op.Fail(error); });
        return op;
    }
    FetchAndLoad(op, catalog, &asset, std::move(progress), true);
    return op;
}

void BundleStore::FetchAndLoad(AssetLoadOperation op, const std::shared_ptr<const ContentCatalog>& catalog,
                               const CatalogAsset* asset, BundleProgress progress, bool mayRefetch) {
    // `asset` lives as long as `catalog`, which the handler holds.
    auto download = DownloadAsync(catalog, *asset, progress);
    download.OnCompleted([this, op, catalog, asset, progress, mayRefetch](const BundleDownloadOperation& done) mutable {
        op.SetPercent(done.PercentComplete());
        if (!done.Succeeded()) {
            op.Fail(done.Error());
            return;
        }
        std::string error;
        BundleAssetPtr result = Load(*catalog, *asset, error);
        if (!result && mayRefetch) {
            // A cached file that passed its check earlier in this run may have been damaged since:
            // opening it found that and deleted it, so it is fetched again, once.
            for (const CatalogBundle* bundle : catalog->BundlesFor(*asset)) {
                // A bundle gone from the cache after a failed Load is the sign of damage. If all
                // files are still there, fetching would change nothing and the error stands. The
                // second round passes false, so there are at most two, and both complete the same
                // `op`.
                if (!cache.Has(*bundle)) {
                    FetchAndLoad(op, catalog, asset, progress, false);
                    return;
                }
            }
        }
        if (!result) {
            Log::Error("[Content] The asset {} cannot be loaded: {}", asset->key, error);
            op.Fail(error);
            return;
        }
        op.Succeed(result);
    });
}

// A newly opened archive enters `open` with 0 references; Load must then either count it or erase
// it. A failed open leaves no entry.
std::shared_ptr<const BundleArchive> BundleStore::OpenArchive(const CatalogBundle& bundle, std::string& error) {
    const std::string file = BundleCache::FileName(bundle);
    if (auto it = open.find(file); it != open.end()) return it->second.archive;
    std::shared_ptr<const BundleArchive> archive = cache.Open(bundle, error);
    if (!archive) return nullptr;
    open[file].archive = archive;
    return archive;
}

BundleAssetPtr BundleStore::Load(const ContentCatalog& catalog, const CatalogAsset& asset, std::string& error) {
    const CatalogBundle* own = catalog.FindBundle(asset.bundle);
    if (!own) {
        error = "the catalog names no bundle " + asset.bundle;
        return nullptr;
    }
    const std::string identity = Identity(asset, *own);
    if (auto it = loaded.find(identity); it != loaded.end()) {
        // A repeated load adds a reference to the asset only; the counts of its bundles stay as
        // they are.
        ++it->second.references;
        return it->second.asset;
    }
    std::vector<std::string> files;
    std::shared_ptr<const BundleArchive> ownArchive;
    for (const CatalogBundle* bundle : catalog.BundlesFor(asset)) {
        auto archive = OpenArchive(*bundle, error);
        if (!archive) {
            // Closes only what this call opened: files with references belong to other loaded
            // assets.
            for (const auto& file : files) {
                if (open[file].references == 0) open.erase(file);
            }
            return nullptr;
        }
        // Compared by address, so FindBundle and BundlesFor must hand out the same object for the
        // asset's own bundle.
        if (bundle == own) ownArchive = archive;
        files.push_back(BundleCache::FileName(*bundle));
    }
    auto result = BundleAssetDecoder::Decode(ownArchive, asset.key, asset.entry, asset.type, settings.limits, error);
    if (!result) {
        for (const auto& file : files) {
            if (open[file].references == 0) open.erase(file);
        }
        return nullptr;
    }
    // Counted only after decoding succeeded, which lets the failure paths above go by a count of
    // 0. The three maps change together; `loaded` keeps the asset, so its address stays a valid
    // key in `identities`.
    for (const auto& file : files) ++open[file].references;
    loaded[identity] = Loaded{result, 1, std::move(files)};
    identities[result.get()] = identity;
    return result;
}

bool BundleStore::Release(const BundleAssetPtr& asset) {
    auto id = asset ? identities.find(asset.get()) : identities.end();
    if (id == identities.end()) {
        if (asset)
            Log::Warning("[Content] Release of an asset that is not loaded: {}", asset->Key());
        else
            Log::Warning("[Content] Release of an asset that is not loaded");
        return false;
    }
    auto it = loaded.find(id->second);
    // After two loads the first Release leaves 1 and touches no bundle; the second reaches 0 and
    // gives back one reference per file.
    if (--it->second.references > 0) return true;
    for (const auto& file : it->second.bundleFiles) {
        auto bundle = open.find(file);
        if (bundle != open.end() && --bundle->second.references <= 0) open.erase(bundle);
    }
    identities.erase(id);
    loaded.erase(it);
    return true;
}

int BundleStore::ReferenceCount(const BundleAssetPtr& asset) const {
    auto id = asset ? identities.find(asset.get()) : identities.end();
    if (id == identities.end()) return 0;
    // at() relies on `identities` and `loaded` gaining and losing their entries together.
    return loaded.at(id->second).references;
}

// Names are appended to `kept`, which is not cleared first, so one list can gather several assets.
// A bundle that is merely being hashed also stays, as IsFetching covers checks.
int BundleStore::ClearCache(const ContentCatalog& catalog, const CatalogAsset& asset, std::vector<std::string>& kept) {
    int removed = 0;
    for (const CatalogBundle* bundle : catalog.BundlesFor(asset)) {
        // An open bundle stays: a video clip plays from its file in place.
        if (open.count(BundleCache::FileName(*bundle)) || downloader.IsFetching(*bundle)) {
            kept.push_back(bundle->name);
            continue;
        }
        removed += cache.Remove(bundle->name);
    }
    return removed;
}

}  // namespace eng
