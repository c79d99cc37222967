#pragma once
// The remote configuration of the app: fetched once per run from the remote configuration
// service, it chooses the environment by the app's version, the content bucket by the platform,
// and gives the rest of the app the content-delivery paths, the database address and key, the
// local server's address and the release badge.
//
//   remoteConfig->InitializeRemoteConfig([this] { ready = true; }, [this] { failed = true; });
//   ... after success:
//   databaseManager->Init(remoteConfig->DbUrl(), remoteConfig->ApiKey());
//
// The getters throw RemoteConfigNotLoadedError until a fetch has set their value. A failed
// attempt leaves the status at Initializing: the run does not try again. The API keys of the
// configuration are never logged; the fetched configuration is logged with them masked.

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/services/RemoteConfigService.h"

class RemoteConfigNotLoadedError : public std::runtime_error {
public:
    explicit RemoteConfigNotLoadedError(const std::string& what) : std::runtime_error(what) {}
};

class RemoteConfigManagerUtils : public eng::Behaviour {
public:
    enum class InitializationStatus : std::int32_t { None = 0, Initializing = 1, Initialized = 2 };
    enum class InternetConnectionStatus : std::int32_t { Unknown = 0, Connected = 1, Disconnected = 2 };
    enum class EnvironmentState : std::int32_t { development = 0, staging = 1, production = 2 };

    // One level of the "environments" record; a member that is missing or null stays empty.
    struct VersionInfo {
        std::optional<std::string> version;
        std::optional<std::string> badge;
        std::optional<std::string> db_url;
        std::optional<std::string> api_key;
        std::optional<std::string> local_server_address;
    };
    struct VersionData {
        VersionInfo production;
        VersionInfo staging;
        VersionInfo development;
    };
    // Sent with the fetch request; both are empty.
    struct userAttributes {};
    struct appAttributes {};

    // Where the cloud's content is served when the configuration does not say otherwise: the
    // content-delivery service's client-API host name, written after the project id.
    static constexpr const char* kDefaultContentDeliveryHost = ".cdn.test";
    static constexpr const char* kMask = "***";

    EnvironmentState environment = EnvironmentState::development;
    std::optional<std::string> bucketIdString;
    std::optional<std::string> badge;
    std::optional<std::string> dbUrl;
    std::optional<std::string> apiKey;
    std::optional<std::string> catalogPath;
    std::optional<std::string> remoteRootPath;
    std::optional<std::string> localServerAddress;
    std::string contentDeliveryHost = kDefaultContentDeliveryHost;

    InitializationStatus initializationStatus() const { return initialization; }
    InternetConnectionStatus internetStatus() const { return internet; }

    // Starts the fetch, or reports at once when it is done; either callback may be empty.
    void InitializeRemoteConfig(std::function<void()> success = {}, std::function<void()> error = {});

    const std::string& Badge();
    const std::string& DbUrl();
    const std::string& ApiKey();
    const std::string& CatalogPath();
    const std::string& RemoteRootPath();
    const std::string& LocalServerAddress();

    static std::string_view EnvironmentName(EnvironmentState state);
    // Reads the "environments" value; a wrong type anywhere fails it with `error` set.
    static std::optional<VersionData> ParseVersionData(std::string_view json, std::string& error);
    // The configuration text with every API key replaced by kMask: members named like an API key
    // (also inside JSON kept as text), and any other occurrence of one of `secrets`.
    static std::string MaskSecrets(std::string_view configJson, const std::vector<std::string>& secrets);

    void VisitFields(eng::FieldVisitor& visitor) override;

private:
    eng::Sequence Fetch(std::function<void()> success, std::function<void()> error);
    void ApplyRemoteSettings(const eng::ConfigResponse& response, const std::function<void()>& success,
                             const std::function<void()>& error);
    void SetBucketId();
    void SetEnvironment(const VersionData& versions);
    const std::string& Loaded(const std::optional<std::string>& value, const char* message);
    static void Fail(const std::function<void()>& error, const std::string& why);

    InitializationStatus initialization = InitializationStatus::None;
    InternetConnectionStatus internet = InternetConnectionStatus::Unknown;
    eng::EventHandlerId fetchHandler = 0;
};
