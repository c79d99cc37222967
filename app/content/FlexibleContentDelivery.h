#pragma once
// Where the content comes from: the museum's local server when it answers, else the cloud
// content-delivery service whose paths the remote configuration builds.
//
// - The availability check (PingLocalServer) asks the local server for the headers of its
//   catalog; its answer is the app-wide answer to whether the visitor is inside the museum.
// - InitAddressables brings the content catalog up: the main catalog when the app ships one,
//   else the local server's catalog first and the cloud's when that fails.
// - FlexiblePath is the root that the catalog's load paths name
//   ("{FlexibleContentDelivery.FlexiblePath}"); the content system reads it whenever it resolves
//   where a bundle is fetched from. Once the catalog came from the cloud it stays the cloud's
//   root, so the bundles come from the server the catalog came from.
// - The content keys known to be on the device are kept under "CachedAddressableKeys" so that
//   the map mode can free their cache.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/ContentSystem.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Sequence.h"

class RemoteConfigManagerUtils;

class FlexibleContentDelivery : public eng::Behaviour {
public:
    enum class ServerAvailability : std::int32_t { Unknown = 0, Requested = 1, Available = 2, Unavailable = 3 };
    // The platform as the content delivery tells them apart (from eng::Platform::PlatformName()).
    enum class RuntimePlatform { Android, IOS, Windows, Other };
    // Which server the loaded catalog came from.
    enum class CatalogSource { None, Main, Local, Remote };

    static constexpr int MIN_PING_TIMEOUT = 1;
    static constexpr int MAX_PING_TIMEOUT = 60;
    static constexpr const char* kFlexiblePathPlaceholder = "FlexibleContentDelivery.FlexiblePath";
    static constexpr const char* kCachedKeysPreference = "CachedAddressableKeys";

    eng::Ref<RemoteConfigManagerUtils> remoteConfig;
    bool checkLocalContentServer = true;
    std::string localContentServerCatalogName = "catalog_muzeum.json";
    int pingTimeoutInSeconds = 4;
    std::function<void()> initializationSuccessCallback;
    std::function<void()> initializationErrorCallback;
    bool haveTriedLocalServer = false;
    ServerAvailability localServerAvailability = ServerAvailability::Unknown;
    static eng::Ref<FlexibleContentDelivery> _instance;

    bool IsInitialized() const { return isInitialized; }
    CatalogSource catalogSource() const { return source; }

    void PingLocalServer();
    bool IsLocalServerAvailable();
    void RecheckLocalServerAvailability(std::function<void(bool)> callback);
    void InitAddressables(std::function<void()> success, std::function<void()> error);

    // The root of the bundles' load paths; logs "FlexiblePath: " and the value.
    static std::string FlexiblePath();
    std::string GetFlexiblePath();
    std::string GetCatalogPath();
    std::string GetLocalRootPath();
    std::string GetLocalContentServerCatalogPath();
    std::string localContentServerUrl();

    static std::string CombineUrl(std::string_view url1, std::string_view url2);
    static bool IsDebugMode();
    static RuntimePlatform CurrentPlatform();
    // "Debug" in debug builds, else "Android", "iOS" or "StandaloneWindows64" (every other one).
    static std::string PlatformFolder();

    // Asks the content system for the asset `key` (of the catalog type `type` when not empty);
    // a successful load records the key among the cached ones. Give it back with
    // eng::ContentSystem::Release(key).
    static eng::AssetOperation LoadAddressable(const std::string& key, const std::string& type = "");

    // Records a key that was loaded (after a successful load by key).
    static void AddCachedAddressableKey(const std::string& key);
    // The recorded keys, empty entries dropped.
    static std::vector<std::string> CachedAddressableKeys();

    // Asks for the headers of `url` and reports once whether it answered. Quick failures (within
    // the first 4 frames) are tried again, up to 4 requests in all; a slow failure is final.
    eng::Sequence CheckUrl(std::string url, std::function<void(bool)> callback, int timeout);

    void VisitFields(eng::FieldVisitor& visitor) override;

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    int ClampedTimeout() const;
    // The local catalog's URL, or nothing (logged, state Unavailable) when no address is loaded.
    std::optional<std::string> LocalCatalogUrlToCheck();
    void LoadCatalog();
    void CacheAddressableKeys();
    void FinishInitialization(bool success);

    bool isInitialized = false;
    CatalogSource source = CatalogSource::None;
};
