/*
 * Answers lookups from one JSON document that SetConfig replaces as a whole. The document stays an
 * object throughout, so a lookup needs no check of its own for that.
 */
#include "engine/services/RemoteConfigService.h"

#include "engine/core/JsonReader.h"

namespace eng {

std::string_view ConfigRequestStatusName(ConfigRequestStatus status) {
    switch (status) {
        case ConfigRequestStatus::None: return "None";
        case ConfigRequestStatus::Failed: return "Failed";
        case ConfigRequestStatus::Success: return "Success";
        case ConfigRequestStatus::Pending: return "Pending";
    }
    return "None";
}

std::string RemoteConfigService::GetString(const std::string& key, const std::string& defaultValue) const {
    auto it = config.find(key);
    if (it == config.end() || !it->is_string()) return defaultValue;
    return it->get<std::string>();
}

// Differs from GetString for values that are not text: with a number 5 stored, GetString returns
// the default and this returns the number's JSON text.
std::string RemoteConfigService::GetJson(const std::string& key, const std::string& defaultValue) const {
    auto it = config.find(key);
    if (it == config.end()) return defaultValue;
    if (it->is_string()) return it->get<std::string>();
    return JsonText(*it);
}

std::string RemoteConfigService::ConfigJson() const { return JsonText(config); }

// Anything but an object becomes an empty one, so lookups then return their defaults.
void RemoteConfigService::SetConfig(nlohmann::json value) {
    config = value.is_object() ? std::move(value) : nlohmann::json::object();
}

}  // namespace eng
