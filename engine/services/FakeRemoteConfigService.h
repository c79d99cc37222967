#pragma once
// A scripted remote configuration service for tests and offline runs. Each call answers from the
// public fields on the next frame (like a real service, never inside the call); fetches can be
// held back and released with ReleaseFetches to test what happens while one is in flight.
//
//   auto fake = std::make_unique<eng::FakeRemoteConfigService>();
//   fake->config = {{"projectId", "p1"}, {"environments", {...}}};
//   fake->online = false;      // the connectivity test fails

#include <optional>
#include <string>

#include "engine/services/RemoteConfigService.h"

namespace eng {

class FakeRemoteConfigService final : public RemoteConfigService {
public:
    bool online = true;
    std::string servicesError;  // not empty: the cloud start-up fails with it
    std::string signInError;    // not empty: the sign-in fails with it
    bool signedIn = false;
    ConfigRequestStatus fetchStatus = ConfigRequestStatus::Success;
    nlohmann::json config = nlohmann::json::object();  // delivered by a successful fetch
    bool holdFetches = false;

    int connectivityChecks = 0;
    int servicesStarts = 0;
    int signIns = 0;
    int fetches = 0;
    nlohmann::json lastUserAttributes;
    nlohmann::json lastAppAttributes;

    ServiceOperation CheckConnectivity() override;
    ServiceOperation InitializeServices() override;
    bool ServicesInitialized() const override { return lastServicesStart && lastServicesStart->Succeeded(); }
    bool IsSignedIn() const override { return signedIn; }
    ServiceOperation SignInAnonymously() override;
    void FetchConfigs(const nlohmann::json& userAttributes, const nlohmann::json& appAttributes) override;

    // Reports the fetches held back so far (on the next frame).
    void ReleaseFetches();

private:
    void ReportFetch();
    int heldFetches = 0;
    std::optional<ServiceOperation> lastServicesStart;
};

}  // namespace eng
