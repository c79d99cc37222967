/*
 * Fetches the configuration with an HTTP POST and turns the answer into a ConfigResponse for the
 * FetchCompleted listeners. The address is checked before a request is sent, and a bad one becomes
 * a failed operation or a failed report. ParseAnswer judges the body without touching the service,
 * and only a successful answer replaces the stored configuration. Signing in needs
 * InitializeServices first, and the player id it makes goes along with later fetches.
 */
#include "engine/services/HttpRemoteConfigService.h"

#include <random>

#include <fmt/format.h>

#include "engine/core/JsonReader.h"
#include "engine/core/Log.h"
#include "engine/net/HttpClient.h"
#include "engine/services/RemoteConfigSystem.h"

namespace eng {

namespace {
constexpr int kMaxConfigDepth = 32;

// Sixteen random bytes become 32 hex digits; the zero padding keeps the length fixed, as 10 gives
// "0a".
std::string RandomPlayerId() {
    std::random_device device;
    std::uniform_int_distribution<unsigned> byte(0, 255);
    std::string id;
    for (int i = 0; i < 16; ++i) id += fmt::format("{:02x}", byte(device));
    return id;
}
}  // namespace

HttpRemoteConfigService::HttpRemoteConfigService(HttpRemoteConfigSettings settingsIn)
    : settings(std::move(settingsIn)) {}

HttpRemoteConfigService::~HttpRemoteConfigService() { *alive = false; }

// rfind with position 0 only matches at the start, so it works as a prefix test. The comparison is
// case-sensitive.
std::string HttpRemoteConfigService::AddressProblem() const {
    if (settings.configUrl.empty()) return "no remote configuration address is set";
    if (settings.configUrl.rfind("http://", 0) != 0 && settings.configUrl.rfind("https://", 0) != 0)
        return "the remote configuration address is not an http or https URL";
    return {};
}

ServiceOperation HttpRemoteConfigService::CheckConnectivity() {
    if (auto problem = AddressProblem(); !problem.empty()) {
        Log::Error("[RemoteConfigService] Connectivity test impossible: {}", problem);
        return ServiceOperation::Failed(problem);
    }
    ServiceOperation op;
    std::weak_ptr<bool> weak = alive;
    // A HEAD request brings no body, so the test does not transfer the configuration.
    HttpClient::Get().SendUnowned(HttpRequest::Head(settings.configUrl, settings.connectivityTimeoutSeconds),
                                  [op, weak](const HttpResponse& response) mutable {
                                      if (weak.expired()) return;
                                      // Any answer from the service, even an error status, means online.
                                      if (response.status > 0)
                                          op.Succeed();
                                      else
                                          op.Fail(response.error);
                                  });
    return op;
}

ServiceOperation HttpRemoteConfigService::InitializeServices() {
    if (auto problem = AddressProblem(); !problem.empty()) return ServiceOperation::Failed(problem);
    servicesStarted = true;
    MarkServicesInitialized();
    return ServiceOperation::Done();
}

ServiceOperation HttpRemoteConfigService::SignInAnonymously() {
    if (!servicesStarted) return ServiceOperation::Failed("the cloud services were not started");
    // A repeated sign-in keeps the first id, so the player stays the same for the life of this
    // object.
    if (playerId.empty()) playerId = RandomPlayerId();
    return ServiceOperation::Done();
}

void HttpRemoteConfigService::FetchConfigs(const nlohmann::json& userAttributes, const nlohmann::json& appAttributes) {
    std::weak_ptr<bool> weak = alive;
    // Both the deferred address failure and the HTTP completion end here. The expiry test has to
    // come before any use of `this`, because the service may be destroyed while a report is
    // waiting.
    auto report = [this, weak](ConfigResponse response) {
        if (weak.expired()) return;
        if (response.requestStatus != ConfigRequestStatus::Success)
            Log::Warning("[RemoteConfigService] The configuration fetch failed: {}", response.error);
        FetchCompleted.Invoke(response);
    };
    if (auto problem = AddressProblem(); !problem.empty()) {
        // Reported like a network failure: on a later frame, never inside the caller.
        ConfigResponse failed{ConfigRequestStatus::Failed, problem};
        RemoteConfigSystem::Get().Defer([report, failed] { report(failed); });
        return;
    }
    nlohmann::json body = {{"userAttributes", userAttributes}, {"appAttributes", appAttributes}};
    // A fetch before the sign-in is allowed; it simply carries no player id.
    if (!playerId.empty()) body["playerId"] = playerId;
    auto request = HttpRequest::Post(settings.configUrl, JsonText(body), settings.fetchTimeoutSeconds);
    request.headers = {{"Content-Type", "application/json"}};
    request.maxResponseBytes = settings.maxConfigBytes;
    // Copied out so that ParseAnswer applies the same byte limit as the request.
    std::size_t maxBytes = settings.maxConfigBytes;
    HttpClient::Get().SendUnowned(request, [this, weak, report, maxBytes](const HttpResponse& response) {
        // Needed besides the test in report, since SetConfig below uses the service before report
        // runs.
        if (weak.expired()) return;
        if (!response.Succeeded()) {
            report({ConfigRequestStatus::Failed, response.error});
            return;
        }
        Answer answer = ParseAnswer(response.body, maxBytes);
        // The configuration is stored before the listeners are told, so they find the new one in
        // place. On a failure the previous configuration stays.
        if (answer.status == ConfigRequestStatus::Success) SetConfig(std::move(answer.config));
        report({answer.status, answer.error});
    });
}

// The answer starts out as Failed, so an early return only has to fill in the error. Success is
// set at the end, once the status and the configuration object have both been checked. For
// example, {"status": "success", "config": []} passes the status test but fails as having no
// configuration object, while an empty object {} is accepted.
HttpRemoteConfigService::Answer HttpRemoteConfigService::ParseAnswer(std::string_view body, std::size_t maxBytes) {
    Answer answer;
    JsonError error;
    auto doc = JsonReader::Parse(body, {maxBytes, kMaxConfigDepth}, error);
    if (!doc) {
        answer.error = "the answer is not usable: " + error.Text();
        return answer;
    }
    if (!doc->is_object()) {
        answer.error = "the answer is not a JSON object";
        return answer;
    }
    auto status = doc->find("status");
    if (status == doc->end() || !status->is_string()) {
        answer.error = "the answer has no status";
        return answer;
    }
    // A reference into the parsed document, valid because `doc` lives until the function returns.
    // The match is exact: "Success" counts as unknown.
    const auto& text = status->get_ref<const std::string&>();
    if (text == "failed") {
        answer.error = "the service reported the fetch as failed";
        return answer;
    }
    if (text != "success") {
        answer.error = "the answer has an unknown status";
        return answer;
    }
    auto config = doc->find("config");
    if (config == doc->end() || !config->is_object()) {
        answer.error = "the answer has no configuration object";
        return answer;
    }
    answer.status = ConfigRequestStatus::Success;
    // Moved rather than copied, as the document is dropped on return and the configuration may be
    // large.
    answer.config = std::move(*config);
    return answer;
}

}  // namespace eng
