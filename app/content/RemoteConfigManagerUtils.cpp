/*
 * Fetches the remote configuration and turns it into the values the getters hand out.
 * InitializeRemoteConfig starts the Fetch sequence, which goes through connectivity, service start
 * and sign-in before it requests the configuration; the response reaches ApplyRemoteSettings
 * through a handler. There the bucket is chosen by build and platform, the environment by the
 * app's version, and the cloud paths are built from both. The results are optionals that stay
 * empty until a configuration was applied, and a getter called before that throws. The
 * configuration is logged with its API keys masked.
 */
#include "app/content/RemoteConfigManagerUtils.h"

#include <algorithm>
#include <cctype>

#include "app/content/FlexibleContentDelivery.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/JsonReader.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/services/RemoteConfigSystem.h"

using Json = nlohmann::json;

namespace {

// Bounds the environments text in ParseVersionData, and also any JSON kept as text that MaskValue
// opens.
constexpr std::size_t kMaxEnvironmentsBytes = 256 * 1024;
constexpr int kMaxEnvironmentsDepth = 8;
// The whole configuration as it is logged.
constexpr std::size_t kMaxConfigBytes = 1024 * 1024;
constexpr int kMaxConfigDepth = 64;
// Keys shorter than this are not searched for in the log text, where a short string would also
// match unrelated words. MaskValue works by member name and has no such limit.
constexpr std::size_t kMinSecretLengthToScan = 6;

// "api_key", "apiKey", "Api-Key", "API_KEY" ...
bool IsApiKeyName(std::string_view name) {
    std::string folded;
    for (char c : name)
        if (c != '_' && c != '-') folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The whole folded name has to match: "Api-Key" and "API_KEY" both become "apikey". The
    // unsigned char cast above is needed because tolower is undefined for negative values.
    return folded == "apikey";
}

void MaskValue(Json& value, int depth) {
    // Bounds the recursion, which nested texts extend further: JSON inside a string continues with
    // the depth of the string that held it.
    if (depth > 16) return;
    if (value.is_object()) {
        for (auto& [name, member] : value.items()) {
            if (IsApiKeyName(name) && member.is_string()) {
                // An empty key stays empty, so the log still tells a missing key from a masked
                // one.
                if (!member.get_ref<const std::string&>().empty()) member = RemoteConfigManagerUtils::kMask;
            } else {
                MaskValue(member, depth + 1);
            }
        }
    } else if (value.is_array()) {
        for (auto& item : value) MaskValue(item, depth + 1);
    } else if (value.is_string()) {
        // JSON kept as text ("environments" may be delivered so).
        const auto& text = value.get_ref<const std::string&>();
        // Only text that starts like an object or array is worth parsing; plain strings, and text
        // that does not parse, are left as they are.
        if (text.empty() || (text.front() != '{' && text.front() != '[')) return;
        eng::JsonError error;
        auto inner = eng::JsonReader::Parse(text, {kMaxEnvironmentsBytes, 16}, error);
        if (!inner) return;
        MaskValue(*inner, depth + 1);
        // The text is replaced by a fresh dump of the masked document, so its spacing may differ
        // from what was delivered. This must come last, as it ends the life of the string that
        // text refers to.
        value = eng::JsonText(*inner);
    }
}

void ReplaceAll(std::string& text, const std::string& what, const std::string& with) {
    // The search resumes behind the inserted text, so a replacement that contains the searched
    // string cannot loop forever. The searched string must not be empty, as that matches
    // everywhere.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

// A level or member that is absent or null is no error and leaves its fields unset; only a wrong
// type returns false. Members read before the bad one are already stored by then, so the caller
// must drop the whole result.
bool ReadLevel(const Json& doc, const char* level, RemoteConfigManagerUtils::VersionInfo& info, std::string& error) {
    auto it = doc.find(level);
    if (it == doc.end() || it->is_null()) return true;
    if (!it->is_object()) {
        error = std::string("environments.") + level + " is not an object";
        return false;
    }
    struct Member {
        const char* name;
        std::optional<std::string>* field;
    };
    const Member members[] = {{"version", &info.version},
                              {"badge", &info.badge},
                              {"db_url", &info.db_url},
                              {"api_key", &info.api_key},
                              {"local_server_address", &info.local_server_address}};
    for (const auto& m : members) {
        auto value = it->find(m.name);
        if (value == it->end() || value->is_null()) continue;
        if (!value->is_string()) {
            error = std::string("environments.") + level + "." + m.name + " is not a text";
            return false;
        }
        *m.field = value->get<std::string>();
    }
    return true;
}

}  // namespace

void RemoteConfigManagerUtils::VisitFields(eng::FieldVisitor& visitor) {
    visitor.Field(contentDeliveryHost, "contentDeliveryHost");
    eng::Behaviour::VisitFields(visitor);
}

std::string_view RemoteConfigManagerUtils::EnvironmentName(EnvironmentState state) {
    switch (state) {
        case EnvironmentState::development: return "development";
        case EnvironmentState::staging: return "staging";
        case EnvironmentState::production: return "production";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "development";
}

// Once initialized, a further call reports success immediately without fetching again. A call made
// while a fetch is under way only logs a warning: its callbacks are not kept, so neither of them
// will run.
void RemoteConfigManagerUtils::InitializeRemoteConfig(std::function<void()> success, std::function<void()> error) {
    if (initialization == InitializationStatus::Initialized) {
        if (success) success();
        return;
    }
    if (initialization == InitializationStatus::Initializing) {
        eng::Log::Warning("[RemoteConfig] Repeated attempt to RemoteConfig initializition sent");
        return;
    }
    eng::Log::Info("[RemoteConfig] Initialization started");
    // Set before the sequence starts, so that any call from here on counts as a repeated attempt
    // and no second fetch runs beside this one.
    initialization = InitializationStatus::Initializing;
    if (!StartSequence(Fetch(success, error))) Fail(error, "the fetch could not be started");
}

void RemoteConfigManagerUtils::Fail(const std::function<void()>& error, const std::string& why) {
    eng::Log::Error("[RemoteConfig] Initialization failed: {}", why);
    // The callback may be empty, as when a getter starts the initialization without passing any.
    if (error) error();
}

// The callbacks are taken by value because the sequence outlives the call that started it;
// references to that caller's parameters would dangle after the first wait.
eng::Sequence RemoteConfigManagerUtils::Fetch(std::function<void()> success, std::function<void()> error) {
    auto& service = eng::RemoteConfigSystem::Service();

    // The waits capture by reference: GCC 12 destroys a co_await temporary twice, which would
    // release a copied operation once too often.
    auto online = service.CheckConnectivity();
    co_await eng::Until([&online] { return online.IsDone(); });
    if (!online.Succeeded()) {
        internet = InternetConnectionStatus::Disconnected;
        Fail(error, "no internet connection (" + online.Error() + ")");
        co_return;
    }
    internet = InternetConnectionStatus::Connected;

    auto services = service.InitializeServices();
    co_await eng::Until([&services] { return services.IsDone(); });
    if (!services.Succeeded()) {
        Fail(error, "the cloud services did not start: " + services.Error());
        co_return;
    }
    // An existing session is reused, and the anonymous sign-in is skipped.
    if (!service.IsSignedIn()) {
        auto signIn = service.SignInAnonymously();
        co_await eng::Until([&signIn] { return signIn.IsDone(); });
        if (!signIn.Succeeded()) {
            Fail(error, "the anonymous sign-in failed: " + signIn.Error());
            co_return;
        }
    }

    // The service may have been replaced while this sequence waited.
    auto& current = eng::RemoteConfigSystem::Service();
    // The handler is added before the request goes out, so a response cannot arrive unheard. It
    // copies both callbacks, since this sequence ends right after the request, and it removes
    // itself first so that later fetches do not apply the settings again.
    fetchHandler = current.FetchCompleted.Add(*this, [this, success, error](const eng::ConfigResponse& response) {
        eng::RemoteConfigSystem::Service().FetchCompleted.Remove(fetchHandler);
        ApplyRemoteSettings(response, success, error);
    });
    current.FetchConfigs(Json::object(), Json::object());
}

// The order matters: the bucket id and the environment's badge must be set before the paths are
// built, and all values before success is called.
void RemoteConfigManagerUtils::ApplyRemoteSettings(const eng::ConfigResponse& response,
                                                   const std::function<void()>& success,
                                                   const std::function<void()>& error) {
    if (response.requestStatus == eng::ConfigRequestStatus::Failed) {
        Fail(error, "the configuration fetch failed" + (response.error.empty() ? "" : ": " + response.error));
        return;
    }
    auto& service = eng::RemoteConfigSystem::Service();

    // The environments are read first so that their keys can be masked in the line below.
    std::string environmentsError;
    // A configuration without environments falls back to an empty object, which parses well;
    // SetEnvironment then ends at development with empty values.
    auto versions = ParseVersionData(service.GetJson("environments", "{}"), environmentsError);
    std::vector<std::string> secrets;
    if (versions) {
        // The keys of all three levels are collected, not just the chosen one's, because the log
        // line below shows the entire configuration.
        for (auto* info : {&versions->production, &versions->staging, &versions->development})
            if (info->api_key && !info->api_key->empty()) secrets.push_back(*info->api_key);
    }
    eng::Log::Info("[Remote Config] Service config fetched: {}", MaskSecrets(service.ConfigJson(), secrets));

    std::string projectId = service.GetString("projectId", "");
    std::string catalogName = service.GetString("catalogName", "");

    SetBucketId();

    // Unreadable environments are reported only now, when the masked configuration is already in
    // the log.
    if (!versions) {
        Fail(error, "the environments cannot be read: " + environmentsError);
        return;
    }
    SetEnvironment(*versions);

    std::string root = "https://" + projectId + contentDeliveryHost +
                       "/client_api/v1/environments/production/buckets/" + bucketIdString.value_or("") +
                       "/release_by_badge/" + badge.value_or("") + "/entry_by_path/content/?path=";
    remoteRootPath = root;
    catalogPath = root + catalogName;

    // Every value is assigned by now, so the callback can use the getters without an exception;
    // they test the values and not the status.
    if (success) success();
    initialization = InitializationStatus::Initialized;

    eng::Log::Info("[RemoteConfig] Initialization success");
    eng::Log::Info("[Remote Config Summary] environment: {}", EnvironmentName(environment));
    eng::Log::Info("[Remote Config Summary] bucketIdString: {}", bucketIdString.value_or(""));
    eng::Log::Info("[Remote Config Summary] Badge: {}", badge.value_or(""));
    eng::Log::Info("[Remote Config Summary] DbUrl: {}", dbUrl.value_or(""));
    eng::Log::Info("[Remote Config Summary] CatalogPath: {}", catalogPath.value_or(""));
}

void RemoteConfigManagerUtils::SetBucketId() {
    std::string key;
    // Debug mode takes precedence over the platform: a debug build on Android reads
    // "bucketId-Debug", not "bucketId-Android".
    if (FlexibleContentDelivery::IsDebugMode()) {
        eng::Log::Info("[Remote Config] Running in debug mode (using bucketId-Debug)");
        key = "bucketId-Debug";
    } else {
        switch (FlexibleContentDelivery::CurrentPlatform()) {
            case FlexibleContentDelivery::RuntimePlatform::Windows:
                eng::Log::Info("[Remote Config] Running on Windows platform");
                key = "bucketId-Win";
                break;
            case FlexibleContentDelivery::RuntimePlatform::Android:
                eng::Log::Info("[Remote Config] Running on Android platform");
                key = "bucketId-Android";
                break;
            case FlexibleContentDelivery::RuntimePlatform::IOS:
                eng::Log::Info("[Remote Config] Running on iOS platform");
                key = "bucketId-IOS";
                break;
            case FlexibleContentDelivery::RuntimePlatform::Other:
                eng::Log::Error("[Remote Config] The platform {} is not supported for cloud content: it has no platform bucket",
                                eng::Platform::PlatformName());
                break;
        }
    }
    // A platform without a bucket gets an empty id and the service is not asked.
    bucketIdString = key.empty() ? std::string() : eng::RemoteConfigSystem::Service().GetString(key, "");
}

void RemoteConfigManagerUtils::SetEnvironment(const VersionData& versions) {
    const std::string& version = eng::Platform::AppVersion();
    const VersionInfo* chosen = &versions.development;
    // A level without a version compares unequal to any app version. The first match wins, so a
    // version listed under both production and staging, say "2.1.0", runs as production.
    if (versions.production.version == version) {
        eng::Log::Info("[Remote Config] Set env to Production: {}", version);
        environment = EnvironmentState::production;
        chosen = &versions.production;
    } else if (versions.staging.version == version) {
        eng::Log::Info("[Remote Config] Set env to Staging: {}", version);
        environment = EnvironmentState::staging;
        chosen = &versions.staging;
    } else if (versions.development.version == version) {
        eng::Log::Info("[Remote Config] Set env to Development: {}", version);
        environment = EnvironmentState::development;
    } else {
        eng::Log::Info("[Remote Config] Unknown version number, switching to Development: {}", version);
        environment = EnvironmentState::development;
    }
    // A fetched configuration loads every value; a member missing from the level reads as empty.
    badge = chosen->badge.value_or("");
    dbUrl = chosen->db_url.value_or("");
    apiKey = chosen->api_key.value_or("");
    localServerAddress = chosen->local_server_address.value_or("");
}

// All or nothing: the first level with a wrong type stops the reading, its message stays in error,
// and no partly filled data is returned.
std::optional<RemoteConfigManagerUtils::VersionData> RemoteConfigManagerUtils::ParseVersionData(std::string_view json,
                                                                                               std::string& error) {
    eng::JsonError jsonError;
    auto doc = eng::JsonReader::Parse(json, {kMaxEnvironmentsBytes, kMaxEnvironmentsDepth}, jsonError);
    if (!doc) {
        error = jsonError.Text();
        return std::nullopt;
    }
    if (!doc->is_object()) {
        error = "environments is not an object";
        return std::nullopt;
    }
    VersionData data;
    if (!ReadLevel(*doc, "production", data.production, error) || !ReadLevel(*doc, "staging", data.staging, error) ||
        !ReadLevel(*doc, "development", data.development, error))
        return std::nullopt;
    return data;
}

// Masks in two passes: first by member name in the parsed document, then by searching the dumped
// text for the known keys, which also catches a key repeated under another name.
std::string RemoteConfigManagerUtils::MaskSecrets(std::string_view configJson, const std::vector<std::string>& secrets) {
    eng::JsonError error;
    auto doc = eng::JsonReader::Parse(configJson, {kMaxConfigBytes, kMaxConfigDepth}, error);
    // Text that cannot be parsed cannot be masked by name either, so the reason is returned in its
    // place.
    if (!doc) return "(not shown: " + error.Text() + ")";
    MaskValue(*doc, 0);
    std::string text = eng::JsonText(*doc);
    for (const auto& secret : secrets) {
        if (secret.size() < kMinSecretLengthToScan) continue;
        ReplaceAll(text, secret, kMask);
        // The same key as it appears inside JSON kept as text, or escaped by the dump.
        std::string escaped = eng::JsonText(Json(secret));
        // Drops the quotes that the dump puts around a string, leaving just the escaped form: a
        // key ab"cdef is then also found as ab\"cdef.
        escaped = escaped.substr(1, escaped.size() - 2);
        if (escaped != secret) ReplaceAll(text, escaped, kMask);
    }
    return text;
}

// Throws whenever the value is unset, even if this very call started the initialization, so a
// caller has to try again later. An empty string counts as loaded and is returned. The reference
// points at the member itself, so its text changes if another configuration is applied.
const std::string& RemoteConfigManagerUtils::Loaded(const std::optional<std::string>& value, const char* message) {
    if (value) return *value;
    if (initialization == InitializationStatus::None) InitializeRemoteConfig();
    throw RemoteConfigNotLoadedError(message);
}

const std::string& RemoteConfigManagerUtils::Badge() { return Loaded(badge, "Badge was not loaded yet"); }
const std::string& RemoteConfigManagerUtils::DbUrl() { return Loaded(dbUrl, "DB URL was not loaded yet"); }
const std::string& RemoteConfigManagerUtils::ApiKey() { return Loaded(apiKey, "API key was not loaded yet"); }
const std::string& RemoteConfigManagerUtils::CatalogPath() {
    return Loaded(catalogPath, "Catalog path was not loaded yet");
}
const std::string& RemoteConfigManagerUtils::RemoteRootPath() {
    return Loaded(remoteRootPath, "Remote root path was not loaded yet");
}
const std::string& RemoteConfigManagerUtils::LocalServerAddress() {
    return Loaded(localServerAddress, "Local server address was not loaded yet");
}
