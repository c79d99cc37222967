#pragma once
// The desktop remote configuration service: the configuration is fetched over HTTP from an
// address the host gives. The service answers
//
//   {"status": "success", "config": {"projectId": "...", "environments": {...}, ...}}
//
// or {"status": "failed", ...}. The connectivity test asks the same address for its headers: any
// answer means online. The cloud start-up only checks the address; the anonymous sign-in gives
// the run a random player id (nothing is stored).

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "engine/services/RemoteConfigService.h"

namespace eng {

struct HttpRemoteConfigSettings {
    std::string configUrl;  // "http://127.0.0.1:8443/remote-config"; empty: not configured
    double connectivityTimeoutSeconds = 5;
    double fetchTimeoutSeconds = 15;
    std::size_t maxConfigBytes = 1024 * 1024;
};

class HttpRemoteConfigService final : public RemoteConfigService {
public:
    explicit HttpRemoteConfigService(HttpRemoteConfigSettings settings = {});
    ~HttpRemoteConfigService() override;

    ServiceOperation CheckConnectivity() override;
    ServiceOperation InitializeServices() override;
    bool IsSignedIn() const override { return !playerId.empty(); }
    ServiceOperation SignInAnonymously() override;
    void FetchConfigs(const nlohmann::json& userAttributes, const nlohmann::json& appAttributes) override;

    const std::string& PlayerId() const { return playerId; }
    const HttpRemoteConfigSettings& Settings() const { return settings; }

    // Reads the service's answer. A status other than "success" or a damaged body is a failure.
    struct Answer {
        ConfigRequestStatus status = ConfigRequestStatus::Failed;
        nlohmann::json config;  // an object when the status is Success
        std::string error;
    };
    static Answer ParseAnswer(std::string_view body, std::size_t maxBytes);

private:
    // Why the address cannot be used, or empty.
    std::string AddressProblem() const;

    HttpRemoteConfigSettings settings;
    std::string playerId;
    bool servicesStarted = false;
    // Completions of requests still in flight hold a weak copy: a replaced service is not called.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

}  // namespace eng
