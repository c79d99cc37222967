#include "engine/content/ContentSystem.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>

#include "engine/content/LimitedFile.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/net/HttpClient.h"

namespace eng {

namespace fs = std::filesystem;

namespace {

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

}  // namespace

ContentSystem::ContentSystem(Engine& engine) : engine(engine) {
    hook = engine.AddFrameHook(FramePhase::Providers, [this] { RunDeferred(); });
}

ContentSystem::~ContentSystem() { engine.RemoveFrameHook(hook); }

void ContentSystem::RunDeferred() {
    if (deferred.empty()) return;
    auto now = std::move(deferred);
    deferred.clear();
    for (auto& action : now) action();
}

ContentInitOperation ContentSystem::InitializeAsync() {
    if (initialization) return *initialization;

    std::string folder = settings.cacheFolder;
    if (folder.empty() && !Platform::PersistentDataPath().empty())
        folder = (fs::path(Platform::PersistentDataPath()) / "ContentCache").string();
    if (!folder.empty()) {
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec || !fs::is_directory(folder))
            throw ContentError("The content cache folder " + folder + " cannot be made" +
                               (ec ? ": " + ec.message() : std::string()));
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
    }
    cacheFolder = folder;
    cache = BundleCache(folder);

    ContentInitOperation op("content initialization");
    initialization = op;
    std::string mainFile = settings.mainCatalogFile;
    Defer([this, op, mainFile]() mutable {
        std::error_code ec;
        if (mainFile.empty() || !fs::exists(mainFile, ec)) {
            op.Succeed({});
            return;
        }
        std::string text, error;
        if (!LimitedFile::Read(mainFile, ContentCatalog::kMaxBytes, text, error)) {
            Log::Error("[Content] The main catalog " + mainFile + " cannot be read: " + error);
            op.Fail("the main catalog cannot be read: " + error);
            return;
        }
        auto catalog = ContentCatalog::Parse(text, "file://" + fs::absolute(mainFile).string(), error);
        if (!catalog) {
            Log::Error("[Content] The main catalog " + mainFile + " is damaged: " + error);
            op.Fail("the main catalog is damaged: " + error);
            return;
        }
        mainCatalog = std::make_shared<const ContentCatalog>(std::move(*catalog));
        catalogs.insert(catalogs.begin(), mainCatalog);
        op.Succeed({});
    });
    return op;
}

CatalogOperation ContentSystem::LoadCatalogAsync(const std::string& url) {
    CatalogOperation op("catalog " + url);
    if (StartsWith(url, "http://") || StartsWith(url, "https://")) {
        auto request = HttpRequest::Get(url, settings.catalogTimeoutSeconds);
        request.maxResponseBytes = ContentCatalog::kMaxBytes;
        // Engine systems live as long as the engine, and completions only run inside its frames.
        HttpClient::Get().SendUnowned(request, [this, op, url](const HttpResponse& response) {
            if (!response.Succeeded()) {
                Log::Error("[Content] The catalog " + url + " cannot be loaded: " + response.error);
                CatalogOperation(op).Fail(response.error);
                return;
            }
            FinishCatalog(op, url, response.body);
        });
    } else if (StartsWith(url, "file:///")) {
        Defer([this, op, url] {
            std::string text, error;
            if (!LimitedFile::Read(url.substr(7), ContentCatalog::kMaxBytes, text, error)) {
                Log::Error("[Content] The catalog " + url + " cannot be read: " + error);
                CatalogOperation(op).Fail(error);
                return;
            }
            FinishCatalog(op, url, text);
        });
    } else {
        Defer([op, url] {
            Log::Error("[Content] The catalog address \"" + url + "\" is not an http, https or file URL");
            CatalogOperation(op).Fail("unsupported catalog address");
        });
    }
    return op;
}

void ContentSystem::FinishCatalog(CatalogOperation op, const std::string& url, std::string_view text) {
    std::string error;
    auto catalog = ContentCatalog::Parse(text, url, error);
    if (!catalog) {
        Log::Error("[Content] The catalog " + url + " is damaged: " + error);
        op.Fail(error);
        return;
    }
    auto handle = std::make_shared<const ContentCatalog>(std::move(*catalog));
    AddCatalog(handle);
    op.Succeed(handle);
}

void ContentSystem::AddCatalog(const CatalogHandle& catalog) {
    for (auto& existing : catalogs) {
        if (existing->Source() == catalog->Source()) {
            if (existing == mainCatalog) mainCatalog = catalog;
            existing = catalog;
            return;
        }
    }
    catalogs.push_back(catalog);
}

std::vector<std::string> ContentSystem::Keys() const {
    std::vector<std::string> keys;
    std::set<std::string_view> seen;
    for (auto& catalog : catalogs)
        for (auto& asset : catalog->Assets())
            if (seen.insert(asset.key).second) keys.push_back(asset.key);
    return keys;
}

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
        if (it == placeholders.end() || !it->second) {
            error = "the load path names {" + name + "}, which nothing provides";
            return std::nullopt;
        }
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
    if (!StartsWith(*root, "http://") && !StartsWith(*root, "https://") && !StartsWith(*root, "file:///")) {
        error = "the load path of " + bundle.name + " gives \"" + *root + "\", which is not an http, https or file URL";
        return std::nullopt;
    }
    return JoinBundleUrl(*root, bundle.name);
}

// --- Bundles and assets ------------------------------------------------------------------------

std::optional<std::uint64_t> ContentSystem::DownloadSize(std::string_view key) const {
    auto found = Locate(key);
    if (!found) return std::nullopt;
    std::uint64_t total = 0;
    for (const CatalogBundle* bundle : found->catalog->BundlesFor(*found->asset))
        if (!cache.Has(*bundle)) total += bundle->sizeBytes;
    return total;
}

SizeOperation ContentSystem::GetDownloadSizeAsync(const std::string& key) {
    SizeOperation op("download size " + key);
    auto size = DownloadSize(key);
    Defer([op, size, key]() mutable {
        if (size)
            op.Succeed(*size);
        else
            op.Fail("no loaded catalog lists the key \"" + key + "\"");
    });
    return op;
}

float ContentSystem::DownloadedShare(const std::vector<CatalogBundle>& bundles) const {
    std::uint64_t total = 0, done = 0;
    for (const auto& bundle : bundles) {
        total += bundle.sizeBytes;
        if (cache.Has(bundle)) {
            done += bundle.sizeBytes;
        } else if (auto it = pendingBundles.find(cache.PathFor(bundle).filename().string()); it != pendingBundles.end()) {
            done += std::min(it->second.downloaded, bundle.sizeBytes);
        }
    }
    return total == 0 ? 1.0f : static_cast<float>(static_cast<double>(done) / static_cast<double>(total));
}

void ContentSystem::EnsureBundles(std::vector<CatalogBundle> bundles, BundleProgress progress, BundleDone done) {
    std::vector<CatalogBundle> missing;
    for (auto& bundle : bundles)
        if (!cache.Has(bundle)) missing.push_back(std::move(bundle));
    if (missing.empty()) {
        Defer([done] { done(""); });
        return;
    }
    struct Join {
        std::size_t remaining;
        std::string error;
    };
    auto join = std::make_shared<Join>(Join{missing.size(), {}});
    for (const auto& bundle : missing) {
        FetchBundle(bundle, progress, [join, done](const std::string& error) {
            if (!error.empty() && join->error.empty()) join->error = error;
            if (--join->remaining == 0) done(join->error);
        });
    }
}

void ContentSystem::FetchBundle(const CatalogBundle& bundle, BundleProgress progress, BundleDone done) {
    const std::string id = cache.PathFor(bundle).filename().string();
    if (auto it = pendingBundles.find(id); it != pendingBundles.end()) {
        // Already on its way for another load: one download serves both.
        if (progress) it->second.progress.push_back(std::move(progress));
        it->second.waiters.push_back(std::move(done));
        return;
    }
    auto& pending = pendingBundles[id];
    if (progress) pending.progress.push_back(std::move(progress));
    pending.waiters.push_back(std::move(done));

    std::string error;
    if (!cache.Enabled()) {
        Defer([this, id] { FinishBundle(id, "there is no cache folder for bundles"); });
        return;
    }
    auto url = BundleUrl(bundle, error);
    if (!url) {
        Defer([this, id, error] { FinishBundle(id, error); });
        return;
    }
    Log::Info("[Content] Downloading the bundle " + bundle.name + " from " + *url);
    if (StartsWith(*url, "file:///")) {
        Defer([this, id, bundle, path = url->substr(7)] {
            std::string text, readError;
            if (!LimitedFile::Read(path, bundle.sizeBytes, text, readError) || !cache.Store(bundle, text, readError)) {
                FinishBundle(id, "the bundle " + bundle.name + " cannot be fetched: " + readError);
                return;
            }
            FinishBundle(id, "");
        });
        return;
    }
    auto request = HttpRequest::Get(*url, settings.bundleTimeoutSeconds);
    request.maxResponseBytes = bundle.sizeBytes;
    HttpClient::Get().SendUnowned(
        request,
        [this, id, bundle, where = *url](const HttpResponse& response) {
            std::string storeError;
            if (!response.Succeeded()) {
                FinishBundle(id, "the bundle " + bundle.name + " cannot be downloaded from " + where + ": " + response.error);
            } else if (!cache.Store(bundle, response.body, storeError)) {
                FinishBundle(id, "the bundle " + bundle.name + " from " + where + " is not usable: " + storeError);
            } else {
                FinishBundle(id, "");
            }
        },
        [this, id](const TransferProgress& transfer) {
            auto it = pendingBundles.find(id);
            if (it == pendingBundles.end()) return;
            it->second.downloaded = transfer.downloadedBytes;
            auto listeners = it->second.progress;
            for (auto& listener : listeners) listener();
        });
}

void ContentSystem::FinishBundle(const std::string& id, const std::string& error) {
    auto it = pendingBundles.find(id);
    if (it == pendingBundles.end()) return;
    auto waiters = std::move(it->second.waiters);
    pendingBundles.erase(it);
    if (!error.empty()) Log::Error("[Content] " + error);
    for (auto& waiter : waiters) waiter(error);
}

DownloadOperation ContentSystem::DownloadDependenciesAsync(const std::string& key) {
    DownloadOperation op("download " + key);
    auto found = Locate(key);
    if (!found) {
        Defer([op, key]() mutable { op.Fail("no loaded catalog lists the key \"" + key + "\""); });
        return op;
    }
    std::vector<CatalogBundle> bundles;
    for (const CatalogBundle* bundle : found->catalog->BundlesFor(*found->asset)) bundles.push_back(*bundle);
    EnsureBundles(
        bundles,
        [this, op, bundles]() mutable {
            float share = DownloadedShare(bundles);
            op.SetDownloadPercent(share);
            op.SetPercent(share);
        },
        [op](const std::string& error) mutable {
            if (error.empty())
                op.Succeed({});
            else
                op.Fail(error);
        });
    return op;
}

AssetOperation ContentSystem::LoadAssetAsync(const std::string& key, const std::string& expectedType) {
    AssetOperation op("asset " + key);
    auto found = Locate(key);
    std::string refusal;
    if (!found)
        refusal = "no loaded catalog lists the key \"" + key + "\"";
    else if (!expectedType.empty() && found->asset->type != expectedType)
        refusal = "the key \"" + key + "\" holds a " + found->asset->type + ", not a " + expectedType;
    if (!refusal.empty()) {
        Defer([op, refusal]() mutable { op.Fail(refusal); });
        return op;
    }
    if (auto it = loaded.find(key); it != loaded.end()) {
        ++it->second.references;
        Defer([op, asset = it->second.asset]() mutable { op.Succeed(asset); });
        return op;
    }
    if (auto it = pendingLoads.find(key); it != pendingLoads.end()) {
        ++it->second.references;
        return it->second.op;
    }
    pendingLoads.emplace(key, PendingLoad{op, 1});
    std::vector<CatalogBundle> bundles;
    for (const CatalogBundle* bundle : found->catalog->BundlesFor(*found->asset)) bundles.push_back(*bundle);
    FetchAndRead(key, *found->asset, std::move(bundles), true);
    return op;
}

void ContentSystem::FetchAndRead(const std::string& key, const CatalogAsset& asset, std::vector<CatalogBundle> bundles,
                                 bool mayRefetch) {
    auto op = pendingLoads.at(key).op;
    EnsureBundles(
        bundles,
        [this, op, bundles]() mutable {
            float share = DownloadedShare(bundles);
            op.SetDownloadPercent(share);
            op.SetPercent(share * 0.99f);
        },
        [this, key, asset, bundles, mayRefetch](const std::string& error) {
            if (error.empty()) {
                FinishLoad(key, asset, bundles, mayRefetch);
            } else {
                FailLoad(key, error);
            }
        });
}

void ContentSystem::FailLoad(const std::string& key, const std::string& error) {
    auto it = pendingLoads.find(key);
    if (it == pendingLoads.end()) return;
    auto op = it->second.op;
    pendingLoads.erase(it);
    Log::Error("[Content] The asset " + key + " cannot be loaded: " + error);
    op.Fail(error);
}

void ContentSystem::FinishLoad(const std::string& key, const CatalogAsset& asset,
                               const std::vector<CatalogBundle>& bundles, bool mayRefetch) {
    auto it = pendingLoads.find(key);
    if (it == pendingLoads.end()) return;
    const CatalogBundle& own = bundles.front();
    std::string error;
    auto archive = cache.Open(own, error);
    if (!archive && mayRefetch && !cache.Has(own)) {
        // The cached file was damaged and is gone: fetch it again, once.
        FetchAndRead(key, asset, bundles, false);
        return;
    }
    std::optional<std::string> bytes;
    if (archive) bytes = archive->Read(asset.entry, error);
    if (!bytes) {
        FailLoad(key, error);
        return;
    }
    PendingLoad pending = it->second;
    pendingLoads.erase(it);
    LoadedAsset result{key, asset.type, std::make_shared<const std::string>(std::move(*bytes))};
    loaded[key] = Loaded{result, pending.references};
    pending.op.Succeed(result);
}

void ContentSystem::Release(const std::string& key) {
    auto it = loaded.find(key);
    if (it == loaded.end()) {
        Log::Warning("[Content] Release of " + key + ", which is not loaded");
        return;
    }
    if (--it->second.references <= 0) loaded.erase(it);
}

int ContentSystem::ReferenceCount(const std::string& key) const {
    auto it = loaded.find(key);
    return it == loaded.end() ? 0 : it->second.references;
}

ContentOperation<int> ContentSystem::ClearDependencyCacheAsync(const std::string& key) {
    ContentOperation<int> op("clear cache " + key);
    auto found = Locate(key);
    if (!found) {
        Defer([op, key]() mutable { op.Fail("no loaded catalog lists the key \"" + key + "\""); });
        return op;
    }
    int removed = 0;
    for (const CatalogBundle* bundle : found->catalog->BundlesFor(*found->asset)) removed += cache.Remove(bundle->name);
    Log::Info("[Content] Cleared " + std::to_string(removed) + " cached bundles of " + key);
    Defer([op, removed]() mutable { op.Succeed(removed); });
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
