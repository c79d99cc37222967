#pragma once
// The remote configuration service with the cloud services it needs: a connectivity test, the
// cloud services' start-up, anonymous sign-in, a fetch of the app configuration with user and app
// attributes, and the values of the last fetched configuration.
//
//   auto& service = eng::RemoteConfigSystem::Service();
//   service.FetchCompleted.Add(*this, [this](const eng::ConfigResponse& r) { ... });
//   service.FetchConfigs(nlohmann::json::object(), nlohmann::json::object());
//
// FetchCompleted is raised once per fetch, on the main thread. A failed fetch keeps the values of
// the previous one (none at first). Implementations: HttpRemoteConfigService (the desktop, over
// HTTP from an address the host gives) and FakeRemoteConfigService (tests, offline demos).

#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/Event.h"
#include "engine/services/ServiceOperation.h"

namespace eng {

enum class ConfigRequestStatus { None, Failed, Success, Pending };

std::string_view ConfigRequestStatusName(ConfigRequestStatus status);

struct ConfigResponse {
    ConfigRequestStatus requestStatus = ConfigRequestStatus::None;
    std::string error;  // why a fetch failed; never carries configuration values
};

class RemoteConfigService {
public:
    virtual ~RemoteConfigService() = default;

    // Succeeds when the device is online.
    virtual ServiceOperation CheckConnectivity() = 0;
    // Starts the cloud services with default options.
    virtual ServiceOperation InitializeServices() = 0;
    // Whether a start of the cloud services has succeeded.
    virtual bool ServicesInitialized() const { return servicesInitialized; }
    virtual bool IsSignedIn() const = 0;
    virtual ServiceOperation SignInAnonymously() = 0;
    // Starts a fetch of the app configuration; FetchCompleted reports it.
    virtual void FetchConfigs(const nlohmann::json& userAttributes, const nlohmann::json& appAttributes) = 0;

    Event<const ConfigResponse&> FetchCompleted;

    // A text value; `defaultValue` when the key is missing or holds no text.
    std::string GetString(const std::string& key, const std::string& defaultValue = "") const;
    // A value as JSON text (a text value is returned as it stands, for JSON kept as text);
    // `defaultValue` when the key is missing.
    std::string GetJson(const std::string& key, const std::string& defaultValue = "{}") const;
    // The whole configuration as JSON text ("{}" before the first successful fetch).
    std::string ConfigJson() const;
    const nlohmann::json& Config() const { return config; }

protected:
    void MarkServicesInitialized() { servicesInitialized = true; }
    // Replaces the configuration after a successful fetch; `value` must be an object.
    void SetConfig(nlohmann::json value);

private:
    nlohmann::json config = nlohmann::json::object();
    bool servicesInitialized = false;
};

}  // namespace eng
