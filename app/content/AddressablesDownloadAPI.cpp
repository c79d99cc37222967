/*
 * Loads one fixed content catalog and then fetches assets from it by key, checking their kind.
 * Initialize has to complete before the downloads, which otherwise return an operation that has
 * already failed. Past that check all three downloads go through AddressablesOfKind, which wraps
 * the plain load in a second operation that succeeds only for the right kind of asset. No state is
 * kept here: readiness is read from the content system's list of catalogs.
 */
#include "app/content/AddressablesDownloadAPI.h"

#include <functional>

#include "app/content/AddressablesKeys.h"
#include "app/content/FlexibleContentDelivery.h"
#include "engine/content/BundleAsset.h"
#include "engine/core/Log.h"

namespace {

// Gives the caller an ordinary operation that has already failed, so a download refused early is
// handled like one that fails later.
eng::AssetOperation AddressablesFailedAtOnce(const std::string& id, const std::string& error) {
    eng::AssetOperation op("asset " + id);
    eng::Log::Error("[Addressables] {}: {}", id, error);
    op.Fail(error);
    return op;
}

// The load of `id`, failed when what arrived is not of the kind asked for (the load is then
// given back).
eng::AssetOperation AddressablesOfKind(const std::string& id, const char* kind,
                                       std::function<bool(const eng::BundleAsset&)> isKind) {
    eng::AssetOperation result("asset " + id);
    auto load = FlexibleContentDelivery::LoadAddressable(id);
    // The outcome is set on the captured copy of result while the caller holds the returned one,
    // so both must stand for the same operation.
    load.OnCompleted([result, id, kind, isKind](const eng::AssetOperation& done) mutable {
        if (!done.Succeeded()) {
            result.Fail(done.Error());
            return;
        }
        const eng::LoadedAsset& loaded = *done.Result();
        // The null test has to come first, because isKind is given the dereferenced asset.
        if (!loaded.asset || !isKind(*loaded.asset)) {
            // Callers release only downloads that succeeded. An asset of the wrong kind reaches
            // them as a failure, so its load must be given back here or it would stay held.
            eng::ContentSystem::Get().Release(id);
            std::string error = "\"" + id + "\" is a " + loaded.type + ", not " + kind;
            eng::Log::Error("[Addressables] {}", error);
            result.Fail(error);
            return;
        }
        result.Succeed(loaded);
    });
    return result;
}

}  // namespace

// Catalogs are told apart by their source address, so another loaded catalog does not count. The
// engine is checked first because this may be asked when none is running.
bool AddressablesDownloadAPI::addressesLoaded() {
    if (!eng::Engine::HasCurrent()) return false;
    const std::string url = AddressablesKeys::request();
    for (const auto& catalog : eng::ContentSystem::Get().Catalogs())
        if (catalog->Source() == url) return true;
    return false;
}

eng::CatalogOperation AddressablesDownloadAPI::Initialize() {
    auto& content = eng::ContentSystem::Get();
    const std::string url = AddressablesKeys::request();
    try {
        content.InitializeAsync();
    } catch (const eng::ContentError& error) {
        // The exception becomes a failed operation, so callers need to handle a start-up failure
        // only through the operation.
        eng::CatalogOperation failed("catalog " + url);
        eng::Log::Error("[Addressables] The content system cannot start: {}", error.what());
        failed.Fail(error.what());
        return failed;
    }
    eng::Log::Info("[Addressables] Loading the content catalog {}", url);
    auto op = content.LoadCatalogAsync(url);
    // This handler only logs; callers attach their own to the returned operation.
    op.OnCompleted([url](const eng::CatalogOperation& done) {
        if (done.Succeeded())
            eng::Log::Info("[Addressables] The content catalog is loaded: {} keys", done.Result()->get()->Assets().size());
        else
            eng::Log::Error("[Addressables] The content catalog {} did not load: {}", url, done.Error());
    });
    return op;
}

eng::AssetOperation AddressablesDownloadAPI::DownloadContent(const std::string& id) {
    if (!addressesLoaded()) return AddressablesFailedAtOnce(id, kNotLoaded);
    return AddressablesOfKind(id, "a scene object's description",
                              [](const eng::BundleAsset& asset) { return asset.As<nlohmann::json>() != nullptr; });
}

// Accepts a text asset and does no parsing. An asset held as nlohmann::json passes the test in
// DownloadContent, not this one.
eng::AssetOperation AddressablesDownloadAPI::DownloadJSON(const std::string& id) {
    if (!addressesLoaded()) return AddressablesFailedAtOnce(id, kNotImplemented);
    return AddressablesOfKind(id, "a text asset",
                              [](const eng::BundleAsset& asset) { return asset.As<eng::TextAsset>() != nullptr; });
}

// Only an asset held as eng::Image passes; any other is released and reported with its actual
// type.
eng::AssetOperation AddressablesDownloadAPI::DownloadImage(const std::string& id) {
    if (!addressesLoaded()) return AddressablesFailedAtOnce(id, kNotImplemented);
    return AddressablesOfKind(id, "a picture",
                              [](const eng::BundleAsset& asset) { return asset.As<eng::Image>() != nullptr; });
}
