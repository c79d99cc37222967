/*
 * Plays the remote configuration service from its public fields, counting the calls as they come
 * in. Results go through RemoteConfigSystem's deferred queue, so a caller gets its operation back
 * before it completes.
 */
#include "engine/services/FakeRemoteConfigService.h"

#include "engine/services/RemoteConfigSystem.h"

namespace eng {

namespace {
// Completes `op` on the next frame with `error` (empty: success).
ServiceOperation Later(std::string error) {
    ServiceOperation op;
    RemoteConfigSystem::Get().Defer([op, error]() mutable {
        if (error.empty())
            op.Succeed();
        else
            op.Fail(error);
    });
    return op;
}
}  // namespace

ServiceOperation FakeRemoteConfigService::CheckConnectivity() {
    ++connectivityChecks;
    return Later(online ? "" : "the device is offline");
}

ServiceOperation FakeRemoteConfigService::InitializeServices() {
    ++servicesStarts;
    // Kept because ServicesInitialized() reads this operation: it stays false until the deferred
    // success has run.
    lastServicesStart = Later(servicesError);
    return *lastServicesStart;
}

ServiceOperation FakeRemoteConfigService::SignInAnonymously() {
    ++signIns;
    // Set at once, so IsSignedIn() is already true while the returned operation is pending.
    if (signInError.empty()) signedIn = true;
    return Later(signInError);
}

void FakeRemoteConfigService::FetchConfigs(const nlohmann::json& userAttributes, const nlohmann::json& appAttributes) {
    ++fetches;
    lastUserAttributes = userAttributes;
    lastAppAttributes = appAttributes;
    if (holdFetches) {
        ++heldFetches;
        return;
    }
    ReportFetch();
}

// Two held fetches give two reports. holdFetches is left as it is, so later fetches are still
// held.
void FakeRemoteConfigService::ReleaseFetches() {
    for (; heldFetches > 0; --heldFetches) ReportFetch();
}

void FakeRemoteConfigService::ReportFetch() {
    RemoteConfigSystem::Get().Defer([this] {
        // The status and config are read at delivery, so changes made after the fetch call still
        // count.
        ConfigResponse response{fetchStatus, {}};
        if (fetchStatus == ConfigRequestStatus::Success)
            SetConfig(config);
        else
            response.error = "the fake service failed the fetch";
        FetchCompleted.Invoke(response);
    });
}

}  // namespace eng
