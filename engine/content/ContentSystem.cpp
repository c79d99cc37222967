/*
 * Turns asset keys into loaded assets: Locate finds a key's entry in the catalogs, the
 * placeholders complete the URLs of its bundles, and a BundleStore fetches and opens them.
 * InitializeAsync creates the store, so downloading, loading and clearing fail before it, while
 * catalogs can be loaded and searched without it. Results that are known at once still go through
 * Defer into a list that RunDeferred empties in the providers phase, so a caller can attach its
 * handler first. Successful loads are counted per key in `held`, and Release gives them back one
 * at a time.
 */
#include "engine/content/ContentSystem.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>

#include "engine/content/BundleAsset.h"
#include "engine/content/BundleStore.h"
#include "engine/content/LimitedFile.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/net/HttpClient.h"

namespace eng {

namespace fs = std::filesystem;

ContentSystem::ContentSystem(Engine& engineIn) : engine(engineIn) {
    hook = engine.AddFrameHook(FramePhase::Providers, [this] { RunDeferred(); });
}

// The hook's lambda holds `this`, so it must not outlive the system.
ContentSystem::~ContentSystem() { engine.RemoveFrameHook(hook); }

void ContentSystem::RunDeferred() {
    if (deferred.empty()) return;
    // The list is moved out before it runs: an action may call Defer, which would otherwise grow
    // the vector under the loop. Such a new action waits for the next run.
    auto now = std::move(deferred);
    deferred.clear();
    for (auto& action : now) action();
}

ContentInitOperation ContentSystem::InitializeAsync() {
    // `initialization` is set only after the folder and the store exist, so a call that threw
    // ContentError leaves it empty and the next call tries again.
    if (initialization) return *initialization;

    std::string folder = settings.cacheFolder;
    // With neither a configured nor a persistent folder, `folder` stays empty, the directory steps
    // are skipped and the store gets an empty path.
    if (folder.empty() && !Platform::PersistentDataPath().empty())
        folder = (fs::path(Platform::PersistentDataPath()) / "ContentCache").string();
    if (!folder.empty()) {
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec || !fs::is_directory(folder))
            throw ContentError("The content cache folder " + folder + " cannot be made" +
                               (ec ? ": " + ec.message() : std::string()));
        // The result in `ec` is not looked at: a file system that refuses the change does not stop
        // the start.
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
    }
    cacheFolder = folder;
    // Placeholders are read when each bundle is fetched, so the URL follows the current server.
    store = std::make_unique<BundleStore>(engine, BundleStoreSettings{folder, settings.download, {}},
                                          [this](const CatalogBundle& bundle, std::string& error) {
                                              return BundleUrl(bundle, error);
                                          });

    ContentInitOperation op("content initialization");
    initialization = op;
    // Copied now, so a later SetSettings does not change which file the deferred action reads.
    std::string mainFile = settings.mainCatalogFile;
    Defer([this, op, mainFile]() mutable {
        std::error_code ec;
        // Having no main catalog is a success, not an error; a failing existence check counts as
        // missing, because `ec` takes the error instead of an exception.
        if (mainFile.empty() || !fs::exists(mainFile, ec)) {
            op.Succeed({});
            return;
        }
        std::string text, error;
        if (!LimitedFile::Read(mainFile, ContentCatalog::kMaxBytes, text, error)) {
            Log::Error("[Content] The main catalog {} cannot be read: {}", mainFile, error);
            op.Fail("the main catalog cannot be read: " + error);
            return;
        }
        // The source is written as a file URL, so on a POSIX path LoadCatalogAsync with the same
        // address replaces this catalog in AddCatalog instead of adding a second one.
        auto catalog = ContentCatalog::Parse(text, "file://" + fs::absolute(mainFile).string(), error);
        if (!catalog) {
            Log::Error("[Content] The main catalog {} is damaged: {}", mainFile, error);
            op.Fail("the main catalog is damaged: " + error);
            return;
        }
        mainCatalog = std::make_shared<const ContentCatalog>(std::move(*catalog));
        // Put in front, because LoadCatalogAsync may have added catalogs already and Locate takes
        // the first match: the main catalog wins for a key listed twice.
        catalogs.insert(catalogs.begin(), mainCatalog);
        op.Succeed({});
    });
    return op;
}

CatalogOperation ContentSystem::LoadCatalogAsync(const std::string& url) {
    CatalogOperation op("catalog " + url);
    if (url.starts_with("http://") || url.starts_with("https://")) {
        auto request = HttpRequest::Get(url, settings.catalogTimeoutSeconds);
        // The same limit as for a catalog read from a file.
        request.maxResponseBytes = ContentCatalog::kMaxBytes;
        // Engine systems live as long as the engine, and completions only run inside its frames.
        HttpClient::Get().SendUnowned(request, [this, op, url](const HttpResponse& response) {
            if (!response.Succeeded()) {
                // A warning: the caller decides; the museum's catalog out of reach is the normal
                // way to the cloud's, and a final failure is the caller's error.
                Log::Warning("[Content] The catalog {} cannot be loaded: {}", url, response.error);
                // The lambda is not mutable, so its captured `op` is const; completing a copy
                // reaches the operation the caller holds, since copies share their state.
                CatalogOperation(op).Fail(response.error);
                return;
            }
            FinishCatalog(op, url, response.body);
        });
    } else if (url.starts_with("file:///")) {
        Defer([this, op, url] {
            std::string text, error;
            if (!LimitedFile::Read(url.substr(7), ContentCatalog::kMaxBytes, text, error)) {
                Log::Error("[Content] The catalog {} cannot be read: {}", url, error);
                CatalogOperation(op).Fail(error);
                return;
            }
            FinishCatalog(op, url, text);
        });
    } else {
        Defer([op, url] {
            Log::Error("[Content] The catalog address \"{}\" is not an http, https or file URL", url);
            CatalogOperation(op).Fail("unsupported catalog address");
        });
    }
    return op;
}

void ContentSystem::FinishCatalog(CatalogOperation op, const std::string& url, std::string_view text) {
    std::string error;
    auto catalog = ContentCatalog::Parse(text, url, error);
    if (!catalog) {
        Log::Error("[Content] The catalog {} is damaged: {}", url, error);
        op.Fail(error);
        return;
    }
    auto handle = std::make_shared<const ContentCatalog>(std::move(*catalog));
    // Added before the operation succeeds, so a completion handler can already locate the new
    // keys.
    AddCatalog(handle);
    op.Succeed(handle);
}

void ContentSystem::AddCatalog(const CatalogHandle& catalog) {
    for (auto& existing : catalogs) {
        if (existing->Source() == catalog->Source()) {
            // The main catalog is held twice, in the list and in `mainCatalog`; both must move to
            // the new handle. The replacement keeps the old position, and so its precedence in
            // Locate.
            if (existing == mainCatalog) mainCatalog = catalog;
            existing = catalog;
            return;
        }
    }
    catalogs.push_back(catalog);
}

std::vector<std::string> ContentSystem::Keys() const {
    std::vector<std::string> keys;
    // The set holds views, not copies, so the catalogs' strings must stay in place during the
    // loop. Views into `keys` would not do: its strings move when the vector grows.
    std::set<std::string_view> seen;
    for (auto& catalog : catalogs)
        for (auto& asset : catalog->Assets())
            if (seen.insert(asset.key).second) keys.push_back(asset.key);
    return keys;
}

// The result carries the catalog's handle next to the raw asset pointer, so the pointer stays good
// even if AddCatalog replaces that catalog meanwhile.
std::optional<ContentSystem::Location> ContentSystem::Locate(std::string_view key) const {
    for (auto& catalog : catalogs)
        if (auto* asset = catalog->FindAsset(key)) return Location{catalog, asset};
    return std::nullopt;
}

void ContentSystem::RegisterPlaceholder(const std::string& name, std::function<std::string()> value) {
    placeholders[name] = std::move(value);
}

void ContentSystem::UnregisterPlaceholder(const std::string& name) { placeholders.erase(name); }

std::optional<std::string> ContentSystem::ResolveLoadPath(std::string_view loadPath, std::string& error) const {
    if (!ContentCatalog::PlaceholderNames(loadPath)) {
        error = "the load path \"" + std::string(loadPath) + "\" has a brace out of place";
        return std::nullopt;
    }
    std::string out;
    size_t i = 0;
    while (i < loadPath.size()) {
        size_t open = loadPath.find('{', i);
        if (open == std::string_view::npos) {
            out.append(loadPath.substr(i));
            break;
        }
        out.append(loadPath.substr(i, open - i));
        size_t close = loadPath.find('}', open);
        std::string name(loadPath.substr(open + 1, close - open - 1));
        auto it = placeholders.find(name);
        // A name registered with an empty function counts as not provided.
        if (it == placeholders.end() || !it->second) {
            error = "the load path names {" + name + "}, which nothing provides";
            return std::nullopt;
        }
        // The functions belong to the app and may throw; the exception becomes an ordinary error
        // here.
        try {
            out += it->second();
        } catch (const std::exception& e) {
            error = "{" + name + "} cannot be read: " + e.what();
            return std::nullopt;
        }
        i = close + 1;
    }
    return out;
}

std::optional<std::string> ContentSystem::BundleUrl(const CatalogBundle& bundle, std::string& error) const {
    auto root = ResolveLoadPath(bundle.loadPath, error);
    if (!root) return std::nullopt;
    // Checked after the placeholders are filled in, because the scheme itself may come from one,
    // as in "{Root}/bundles".
    if (!root->starts_with("http://") && !root->starts_with("https://") && !root->starts_with("file:///")) {
        error = "the load path of " + bundle.name + " gives \"" + *root + "\", which is not an http, https or file URL";
        return std::nullopt;
    }
    return JoinBundleUrl(*root, bundle.name);
}

// --- Bundles and assets ------------------------------------------------------------------------

template <class Op>
std::optional<ContentSystem::Location> ContentSystem::Prepare(Op& op, const std::string& key) {
    std::string refusal;
    auto found = Locate(key);
    if (!found)
        refusal = "no loaded catalog lists the key \"" + key + "\"";
    else if (!store)
        refusal = "the content system is not initialized: " + key + " cannot be fetched";
    if (refusal.empty()) return found;
    // The caller returns `op` right after this, so the failure waits for a later frame, when a
    // handler can be attached.
    Defer([op, refusal]() mutable { op.Fail(refusal); });
    return std::nullopt;
}

// A reference taken before InitializeAsync stays on `noCache`; ask again once the store exists.
BundleCache& ContentSystem::Cache() { return store ? store->Cache() : noCache; }

std::optional<std::uint64_t> ContentSystem::DownloadSize(std::string_view key) const {
    auto found = Locate(key);
    if (!found) return std::nullopt;
    if (store) return store->DownloadSize(*found->catalog, *found->asset);
    std::uint64_t total = 0;  // nothing is cached before the cache is set up
    for (const CatalogBundle* bundle : found->catalog->BundlesFor(*found->asset)) total += bundle->sizeBytes;
    return total;
}

SizeOperation ContentSystem::GetDownloadSizeAsync(const std::string& key) {
    SizeOperation op("download size " + key);
    // Measured at the call and only reported later. Prepare is not used, because a size can be
    // given without a store.
    auto size = DownloadSize(key);
    Defer([op, size, key]() mutable {
        if (size)
            op.Succeed(*size);
        else
            op.Fail("no loaded catalog lists the key \"" + key + "\"");
    });
    return op;
}

namespace {

// Progress of a download into an operation: the share of the missing bytes that arrived. The
// last bytes still have to pass the hash check, so only success shows the whole bar.
template <class Op>
BundleProgress ShareInto(Op op) {
    return [op](std::uint64_t done, std::uint64_t total) mutable {
        constexpr float kBeforeSuccess = 0.99f;
        // With 50 of 200 bytes the share is 0.25 and 0.2475 is shown. A total of 0 means nothing
        // was missing; it counts as complete and avoids dividing by zero.
        double share = total == 0 ? 1.0 : static_cast<double>(done) / static_cast<double>(total);
        float shown = static_cast<float>(share) * kBeforeSuccess;
        op.SetDownloadPercent(shown);
        op.SetPercent(shown);
    };
}

}  // namespace

DownloadOperation ContentSystem::DownloadDependenciesAsync(const std::string& key) {
    DownloadOperation op("download " + key);
    auto found = Prepare(op, key);
    if (!found) return op;
    store->DownloadAsync(found->catalog, *found->asset, ShareInto(op))
        .OnCompleted([op](const BundleDownloadOperation& done) mutable {
            if (done.Succeeded())
                op.Succeed({});
            else
                op.Fail(done.Error());
        });
    return op;
}

AssetOperation ContentSystem::LoadAssetAsync(const std::string& key, const std::string& expectedType) {
    AssetOperation op("asset " + key);
    auto found = Prepare(op, key);
    if (!found) return op;
    // Compared with the catalog's type before the store is asked, so a wrong type costs no
    // download.
    if (!expectedType.empty() && found->asset->type != expectedType) {
        std::string refusal = "the key \"" + key + "\" holds a " + found->asset->type + ", not a " + expectedType;
        Defer([op, refusal]() mutable { op.Fail(refusal); });
        return op;
    }
    store->LoadAsync(found->catalog, *found->asset, ShareInto(op))
        .OnCompleted([this, op, key](const AssetLoadOperation& done) mutable {
            if (!done.Succeeded()) {
                op.Fail(done.Error());
                return;
            }
            const BundleAssetPtr& asset = *done.Result();
            // Recorded before the operation succeeds, so that a handler may call Release at once.
            // Failed loads leave no entry and need no Release.
            held[key].push_back(asset);
            // The bytes share the asset's life: every load of it sees the same ones.
            std::shared_ptr<const std::string> bytes;
            // The aliasing constructor points at the bytes but counts references on the asset:
            // nothing is copied, and holding `bytes` alone keeps the asset alive.
            if (const std::string* raw = asset->Bytes()) bytes = std::shared_ptr<const std::string>(asset, raw);
            op.Succeed(LoadedAsset{key, asset->Type(), std::move(bytes), asset});
        });
    return op;
}

void ContentSystem::Release(const std::string& key) {
    auto it = held.find(key);
    if (it == held.end() || !store) {
        Log::Warning("[Content] Release of {}, which is not loaded", key);
        return;
    }
    // back() needs no check: an entry is made only together with its first asset and erased with
    // its last, so a vector found here is not empty.
    BundleAssetPtr asset = std::move(it->second.back());
    it->second.pop_back();
    if (it->second.empty()) held.erase(it);
    store->Release(asset);
}

// Loads still under way are not counted; they enter `held` when they succeed.
int ContentSystem::ReferenceCount(const std::string& key) const {
    auto it = held.find(key);
    return it == held.end() ? 0 : static_cast<int>(it->second.size());
}

ContentOperation<int> ContentSystem::ClearDependencyCacheAsync(const std::string& key) {
    ContentOperation<int> op("clear cache " + key);
    auto found = Prepare(op, key);
    if (!found) return op;
    std::vector<std::string> kept;
    // The clearing happens inside the call; only the answer is deferred. When some bundles are
    // kept the operation fails, and the number removed appears only in the log.
    int removed = store->ClearCache(*found->catalog, *found->asset, kept);
    Log::Info("[Content] Cleared {} cached bundles of {}", removed, key);
    std::string error;
    if (!kept.empty()) {
        error = "bundles in use stay cached:";
        for (const auto& name : kept) error += " " + name;
        Log::Warning("[Content] {}: {}", key, error);
    }
    Defer([op, removed, error]() mutable {
        if (error.empty())
            op.Succeed(removed);
        else
            op.Fail(error);
    });
    return op;
}

std::string ContentSystem::JoinBundleUrl(std::string_view root, std::string_view name) {
    if (!root.empty() && root.back() == '=') return std::string(root) + PercentEncode(name);
    while (!root.empty() && root.back() == '/') root.remove_suffix(1);
    while (!name.empty() && name.front() == '/') name.remove_prefix(1);
    return std::string(root) + "/" + std::string(name);
}

std::string ContentSystem::PercentEncode(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that bytes from 0x80 up index `hex` correctly: the UTF-8 bytes C3 A9 become
    // "%C3%A9".
    for (unsigned char c : text) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '.' || c == '_' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace eng
