/*
 * Chooses the server for the content catalog and its bundles, loads the catalog and keeps a list
 * of asset keys in the preferences. InitAddressables uses the main catalog if it has assets;
 * otherwise LoadCatalog tries the local server, when enabled, and then the remote one. The outcome
 * is kept in source, which GetFlexiblePath follows when the content system resolves the path
 * placeholder; while source names neither server, the result of a ping decides. Start-up learns
 * the result through one of two callbacks, both run by FinishInitialization.
 */
#include "app/content/FlexibleContentDelivery.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <memory>
#include <optional>

#include "app/content/RemoteConfigManagerUtils.h"
#include "engine/content/ContentSystem.h"
#include "engine/core/AsciiText.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/NullReferenceError.h"
#include "engine/core/Platform.h"
#include "engine/core/PreferenceStore.h"
#include "engine/core/Time.h"
#include "engine/net/HttpClient.h"

eng::Ref<FlexibleContentDelivery> FlexibleContentDelivery::_instance;

namespace {

// Keys of the main catalog that the map mode may free later.
constexpr std::string_view kTargetWords[] = {"_info", "target", "trackedcontent"};

// The key is lowered before the search, so the words in kTargetWords must be lower case
// themselves. "Room_Target01" matches through "target".
bool ContainsTargetWord(std::string_view key) {
    std::string lower = eng::AsciiLower(key);
    return std::any_of(std::begin(kTargetWords), std::end(kTargetWords),
                       [&](std::string_view word) { return lower.find(word) != std::string::npos; });
}

// Text without a comma is still one part. "a,,b" gives a, an empty part and b with keepEmpty, and
// only a and b without; an empty text gives one empty part with keepEmpty and no parts without.
std::vector<std::string> Split(const std::string& text, bool keepEmpty) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t comma = text.find(',', start);
        std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (keepEmpty || !part.empty()) parts.push_back(std::move(part));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return parts;
}

// Undoes Split with keepEmpty, as long as no part holds a comma itself.
std::string Join(const std::vector<std::string>& parts) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += ',';
        out += parts[i];
    }
    return out;
}

}  // namespace

void FlexibleContentDelivery::VisitFields(eng::FieldVisitor& visitor) {
    visitor.Field(remoteConfig, "remoteConfig");
    visitor.Field(checkLocalContentServer, "checkLocalContentServer");
    visitor.Field(localContentServerCatalogName, "localContentServerCatalogName");
    visitor.Field(pingTimeoutInSeconds, "pingTimeoutInSeconds");
    eng::Behaviour::VisitFields(visitor);
}

void FlexibleContentDelivery::Awake() {
    // The newest instance takes over. The placeholder goes through the static FlexiblePath, so it
    // asks whichever instance is current when a path is resolved and holds no pointer to this one.
    _instance = this;
    eng::ContentSystem::Get().RegisterPlaceholder(kFlexiblePathPlaceholder, [] { return FlexiblePath(); });
}

void FlexibleContentDelivery::OnDestroy() {
    // An instance that a newer one has replaced must leave the placeholder alone, or the newer one
    // would lose its registration.
    if (_instance.Get() == this) {
        _instance = nullptr;
        eng::ContentSystem::Get().UnregisterPlaceholder(kFlexiblePathPlaceholder);
    }
}

// --- URL helpers ---------------------------------------------------------------------------

std::string FlexibleContentDelivery::CombineUrl(std::string_view url1, std::string_view url2) {
    while (!url1.empty() && url1.back() == '/') url1.remove_suffix(1);
    while (!url2.empty() && url2.front() == '/') url2.remove_prefix(1);
    return std::string(url1) + "/" + std::string(url2);
}

// True for a version with a lower-case d anywhere, such as "1.4d", or one ending in 999, such as
// "1.4.999". The length test comes first because size() - 3 would wrap round on a shorter text and
// compare would throw.
bool FlexibleContentDelivery::IsDebugMode() {
    const std::string& version = eng::Platform::AppVersion();
    return version.find('d') != std::string::npos ||
           (version.size() >= 3 && version.compare(version.size() - 3, 3, "999") == 0);
}

FlexibleContentDelivery::RuntimePlatform FlexibleContentDelivery::CurrentPlatform() {
    const std::string& name = eng::Platform::PlatformName();
    if (name == "Android") return RuntimePlatform::Android;
    if (name == "iOS" || name == "IPhonePlayer") return RuntimePlatform::IOS;
    if (name == "Windows" || name == "StandaloneWindows64" || name == "WindowsPlayer" || name == "WindowsEditor")
        return RuntimePlatform::Windows;
    return RuntimePlatform::Other;
}

// Debug mode wins over the platform, so a debug version on Android reads from "Debug". A platform
// that is not recognised gets the Windows folder.
std::string FlexibleContentDelivery::PlatformFolder() {
    if (IsDebugMode()) return "Debug";
    switch (CurrentPlatform()) {
        case RuntimePlatform::Android: return "Android";
        case RuntimePlatform::IOS: return "iOS";
        default: return "StandaloneWindows64";
    }
}

// Throws when no configuration is set. LocalCatalogUrlToCheck and LoadCatalog catch this and carry
// on without the local server; GetFlexiblePath passes it to its caller.
std::string FlexibleContentDelivery::localContentServerUrl() {
    if (!remoteConfig) throw eng::NullReferenceError("FlexibleContentDelivery.remoteConfig is not set");
    return remoteConfig->LocalServerAddress();
}

std::string FlexibleContentDelivery::GetLocalRootPath() { return CombineUrl(localContentServerUrl(), PlatformFolder()); }

std::string FlexibleContentDelivery::GetLocalContentServerCatalogPath() {
    return CombineUrl(GetLocalRootPath(), localContentServerCatalogName);
}

std::string FlexibleContentDelivery::GetCatalogPath() {
    // LoadCatalog works out the same condition to remember which server it asked. The two must
    // stay equal, or source would name the wrong server and bundle paths would point there.
    if (checkLocalContentServer && !haveTriedLocalServer) return GetLocalContentServerCatalogPath();
    if (!remoteConfig) throw eng::NullReferenceError("FlexibleContentDelivery.remoteConfig is not set");
    return remoteConfig->CatalogPath();
}

std::string FlexibleContentDelivery::GetFlexiblePath() {
    // The bundles of a loaded catalog live on the server the catalog came from, whatever the
    // availability check said before (a ping may pass and the catalog still fail there).
    if (source == CatalogSource::Local) return GetLocalRootPath();
    if (source == CatalogSource::Remote) return remoteConfig->RemoteRootPath();
    // Reached while no catalog from either server is loaded, including when the main catalog is in
    // use. Until a ping has answered, the local root is assumed, so an early path may name a
    // server that later proves unavailable.
    if (checkLocalContentServer) {
        if (localServerAvailability == ServerAvailability::Available) return GetLocalRootPath();
        if (localServerAvailability == ServerAvailability::Unknown ||
            localServerAvailability == ServerAvailability::Requested) {
            // Starts the check if none is running; in the Requested state the call only logs.
            PingLocalServer();
            return GetLocalRootPath();
        }
    }
    if (!remoteConfig) throw eng::NullReferenceError("FlexibleContentDelivery.remoteConfig is not set");
    return remoteConfig->RemoteRootPath();
}

std::string FlexibleContentDelivery::FlexiblePath() {
    auto instance = _instance.Get();
    if (!instance) throw eng::NullReferenceError("FlexibleContentDelivery is not loaded");
    std::string value = instance->GetFlexiblePath();
    eng::Log::Info("FlexiblePath: {}", value);
    return value;
}

// --- Availability check ----------------------------------------------------------------------

int FlexibleContentDelivery::ClampedTimeout() const {
    return std::clamp(pingTimeoutInSeconds, MIN_PING_TIMEOUT, MAX_PING_TIMEOUT);
}

// Turns a missing address into an empty result and records the server as unavailable, so that the
// ping and the recheck need no exception handling of their own.
std::optional<std::string> FlexibleContentDelivery::LocalCatalogUrlToCheck() {
    try {
        return GetLocalContentServerCatalogPath();
    } catch (const std::exception& e) {
        // Without an address there is no local server to ask.
        eng::Log::Error("[FCD] The local server cannot be asked: {}", e.what());
        localServerAvailability = ServerAvailability::Unavailable;
        return std::nullopt;
    }
}

// Returns at once; the answer arrives later in localServerAvailability. A known state does not
// stop a new ping, only one that is already under way does.
void FlexibleContentDelivery::PingLocalServer() {
    eng::Log::Info("[FCD] Checking if local content server check is enabled.");
    if (!checkLocalContentServer) {
        eng::Log::Info("[FCD] Local content server check is disabled.");
        return;
    }
    eng::Log::Info("[FCD] Checking local server availability status.");
    if (localServerAvailability == ServerAvailability::Requested) {
        eng::Log::Info("[FCD] Ping already requested, skipping new request.");
        return;
    }
    eng::Log::Info("[FCD] Pinging local server.");
    auto url = LocalCatalogUrlToCheck();
    if (!url) return;
    // Set before the sequence starts, so that this line can never overwrite the answer the
    // callback writes.
    localServerAvailability = ServerAvailability::Requested;
    auto ping = StartSequence(CheckUrl(*url, [this](bool available) {
        eng::Log::Info("[FCD] Ping result received: {}", available ? "Available" : "Unavailable");
        localServerAvailability = available ? ServerAvailability::Available : ServerAvailability::Unavailable;
    }, ClampedTimeout()));
    // Without a sequence no callback would come, and a state left at Requested would make every
    // later ping return early.
    if (!ping) localServerAvailability = ServerAvailability::Unavailable;
}

// Answers true while the state is unknown or a ping is out, so a true here may turn into false
// once the ping has answered.
bool FlexibleContentDelivery::IsLocalServerAvailable() {
    if (!checkLocalContentServer) return false;
    switch (localServerAvailability) {
        case ServerAvailability::Available: return true;
        case ServerAvailability::Unavailable: return false;
        case ServerAvailability::Unknown:
        case ServerAvailability::Requested: PingLocalServer(); return true;
    }
    return false;
}

// Unlike PingLocalServer it always asks again and does not set Requested, so the old state stays
// in force until the new answer. The callback may run before this returns, when the check is
// disabled or there is no address.
void FlexibleContentDelivery::RecheckLocalServerAvailability(std::function<void(bool)> callback) {
    // With the check disabled nobody expects a local server; answering false would send an AR
    // visitor to the map on every focus regain.
    if (!checkLocalContentServer) {
        if (callback) callback(true);
        return;
    }
    auto url = LocalCatalogUrlToCheck();
    if (!url) {
        if (callback) callback(false);
        return;
    }
    StartSequence(CheckUrl(*url, [this, callback](bool available) {
        localServerAvailability = available ? ServerAvailability::Available : ServerAvailability::Unavailable;
        if (callback) callback(available);
    }, ClampedTimeout()));
}

// Sends a HEAD request and repeats it only after quick failures. The strings and the callback are
// taken by value because the sequence outlives the call that started it.
eng::Sequence FlexibleContentDelivery::CheckUrl(std::string url, std::function<void(bool)> callback, int timeout) {
    eng::Log::Info("[CheckUrl] Starting URL check for: {} with timeout: {}", url, timeout);
    const std::uint64_t startFrame = eng::Time::FrameCount();
    int attempts = 0;
    bool available = false;
    while (true) {
        eng::Log::Info("[CheckUrl] Sending web request...");
        // Shared with the completion: the sequence may be stopped while the request is out.
        auto response = std::make_shared<std::optional<eng::HttpResponse>>();
        eng::HttpClient::Get().Send(eng::HttpRequest::Head(url, timeout), *this,
                                    [response](const eng::HttpResponse& r) { *response = r; });
        // Both a success and a failure fill the response, so this wait ends either way while the
        // frames keep running.
        co_await eng::Until([&response] { return response->has_value(); });
        // Only a 2xx answer counts: redirects are not followed, and an error status is no catalog.
        if ((*response)->Succeeded() && (*response)->status >= 200 && (*response)->status < 300) {
            eng::Log::Info("[CheckUrl] {} is available.", url);
            available = true;
            break;
        }
        const auto& answer = **response;
        if (answer.error.empty())
            eng::Log::Info("[CheckUrl] {} is not available: HTTP {}", url, answer.status);
        else
            eng::Log::Info("[CheckUrl] {} is not available: {}", url, answer.error);
        // Counted from the start of the whole check, not from the last request. A failure within 4
        // frames is tried again, while one that took longer, such as a timeout of some seconds,
        // ends the check.
        if (eng::Time::FrameCount() - startFrame > 4) break;
        eng::Log::Info("[CheckUrl] Frame count difference is less than 5, retrying...");
        // Caps the quick failures: after the fourth failed request attempts becomes 4 and the loop
        // ends, so at most four requests go out.
        if (++attempts > 3) break;
    }
    if (!available) eng::Log::Info("[CheckUrl] All attempts failed or frame count difference exceeded.");
    eng::Log::Info("[CheckUrl] Web request process completed.");
    if (callback) callback(available);
}

// --- Catalog ---------------------------------------------------------------------------------

void FlexibleContentDelivery::InitAddressables(std::function<void()> success, std::function<void()> error) {
    // One pair of callbacks is kept, so a second call made before the first has finished replaces
    // the callbacks of the first.
    initializationSuccessCallback = std::move(success);
    initializationErrorCallback = std::move(error);
    std::optional<eng::ContentInitOperation> op;
    try {
        op = eng::ContentSystem::Get().InitializeAsync();
    } catch (const std::exception& e) {
        eng::Log::Info("---------------------");
        eng::Log::Error(e.what());
        eng::Log::Info("---------------------");
        // Start-up waits for one of the callbacks: without content it reports no internet.
        FinishInitialization(false);
        return;
    }
    op->OnCompleted(*this, [this](const eng::ContentInitOperation& done) {
        if (!done.Succeeded()) {
            eng::Log::Error("[FCD] cannot initialize addressables!");
            FinishInitialization(false);
            return;
        }
        auto main = eng::ContentSystem::Get().MainCatalog();
        // A main catalog without assets counts as none, and the catalog is then loaded from a
        // server.
        if (main && !main->Assets().empty()) {
            eng::Log::Info("[FCD] Main content catalog is already loaded ({} keys)", main->Assets().size());
            CacheAddressableKeys();
            // Set before FinishInitialization, whose callback may go on to load content and so ask
            // for paths.
            source = CatalogSource::Main;
            FinishInitialization(true);
            return;
        }
        eng::Log::Info("[FCD] Main content catalog not found, loading the content catalog explicitly");
        LoadCatalog();
    });
}

// Makes one attempt and calls itself for the next. With the local check on, the first failure sets
// haveTriedLocalServer and starts again, now with local false; a second failure ends in the error
// callback. Without that flag a dead local server would be asked for ever.
void FlexibleContentDelivery::LoadCatalog() {
    const bool local = checkLocalContentServer && !haveTriedLocalServer;
    std::string path;
    try {
        path = GetCatalogPath();
    } catch (const std::exception& e) {
        eng::Log::Error("[FCD] The catalog path is not known: {}", e.what());
        // With no local address the remote server still gets its turn; if the remote path is
        // unknown as well, nothing is left to try.
        if (local) {
            haveTriedLocalServer = true;
            LoadCatalog();
        } else {
            FinishInitialization(false);
        }
        return;
    }
    eng::Log::Info("[FCD] Load content catalog: {}", path);
    // The handler gets its own copy of local, so source names the server that this very request
    // went to.
    eng::ContentSystem::Get().LoadCatalogAsync(path).OnCompleted(*this, [this, local](const eng::CatalogOperation& done) {
        std::string status(eng::OperationStatusName(done.Status()));
        eng::Log::Info("[FCD] LoadCatalogsCompleted: {}", status);
        if (done.Succeeded()) {
            eng::Log::Info("[FCD] Catalog successfully loaded");
            source = local ? CatalogSource::Local : CatalogSource::Remote;
            FinishInitialization(true);
            return;
        }
        eng::Log::Warning("[FCD] Catalog load failed: {}", status);
        if (checkLocalContentServer && !haveTriedLocalServer) {
            eng::Log::Warning("[FCD] Failed to load catalog from local server, trying remote");
            haveTriedLocalServer = true;
            LoadCatalog();
        } else if (checkLocalContentServer) {
            eng::Log::Error("[FCD] Failed to load catalog from both local and remote servers => internet fault");
            FinishInitialization(false);
        } else {
            eng::Log::Error("[FCD] Catalog load failed");
            FinishInitialization(false);
        }
    });
}

// Ends each initialization path and runs at most one of the stored callbacks.
void FlexibleContentDelivery::FinishInitialization(bool success) {
    eng::Log::Info("[FCD] Initialization finished with status: {}", success ? "Success" : "Error");
    auto callback = success ? std::move(initializationSuccessCallback) : std::move(initializationErrorCallback);
    // Both are cleared before the call, because the callback may start InitAddressables again;
    // clearing them afterwards would wipe the new pair. The unused one goes too, so it cannot fire
    // later.
    initializationSuccessCallback = nullptr;
    initializationErrorCallback = nullptr;
    isInitialized = success;
    if (callback) callback();
}

// --- Cached keys -----------------------------------------------------------------------------

std::vector<std::string> FlexibleContentDelivery::CachedAddressableKeys() {
    return Split(eng::Prefs::GetString(kCachedKeysPreference, ""), false);
}

// Merges into the stored list: old keys stay in front, even those the catalog no longer has, and
// new matches are appended once each.
void FlexibleContentDelivery::CacheAddressableKeys() {
    eng::Log::Info("[FCD] Caching Addressable keys");
    std::vector<std::string> keys = CachedAddressableKeys();
    auto main = eng::ContentSystem::Get().MainCatalog();
    if (!main) {
        eng::Log::Error("[FCD] Main catalog not found, unable to cache Addressable keys");
        return;
    }
    for (const auto& asset : main->Assets()) {
        if (!ContainsTargetWord(asset.key)) continue;
        if (std::find(keys.begin(), keys.end(), asset.key) == keys.end()) keys.push_back(asset.key);
    }
    eng::Prefs::SetString(kCachedKeysPreference, Join(keys));
    eng::Prefs::Store().Save();
    eng::Log::Info("[FCD] Cached {} Addressable keys containing target words", keys.size());
}

// Errors thrown at the start pass to the caller. The completion handler names no owner and copies
// the key, so it depends on no particular object. Each key that loads is recorded, whether or not
// it holds a target word.
eng::AssetOperation FlexibleContentDelivery::LoadAddressable(const std::string& key, const std::string& type) {
    auto op = eng::ContentSystem::Get().LoadAssetAsync(key, type);
    op.OnCompleted([key](const eng::AssetOperation& done) {
        if (done.Succeeded()) AddCachedAddressableKey(key);
    });
    return op;
}

void FlexibleContentDelivery::AddCachedAddressableKey(const std::string& key) {
    if (key.empty() || key.find(',') != std::string::npos) {
        // A comma would split the key in two when the list is read back.
        eng::Log::Warning("[FCD] Not caching the key \"{}\": it is empty or holds a comma", key);
        return;
    }
    // Empty parts are kept here, so with nothing stored yet the list starts as one empty part and
    // a first key "a" is saved as ",a". CachedAddressableKeys drops the empty part when it reads
    // the list back.
    std::vector<std::string> keys = Split(eng::Prefs::GetString(kCachedKeysPreference, ""), true);
    // A known key returns before the write, so loading the same asset again does not save the
    // preferences each time.
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) return;
    keys.push_back(key);
    eng::Prefs::SetString(kCachedKeysPreference, Join(keys));
    eng::Prefs::Store().Save();
    eng::Log::Info("[FCD] Added key to cached Addressable keys: {}", key);
}
