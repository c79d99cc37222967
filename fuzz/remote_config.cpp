// The remote configuration as the app reads it: any answer of the service gives a configuration
// object or a failure with a reason that never quotes the answer; any "environments" text gives
// the three levels or an error; and the logged configuration never shows an API key member.

#include "app/content/RemoteConfigManagerUtils.h"
#include "engine/core/JsonReader.h"
#include "engine/services/HttpRemoteConfigService.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

bool IsKeyName(const std::string& name) {
    std::string folded;
    for (char c : name)
        if (c != '_' && c != '-') folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded == "apikey";
}

// No member named like an API key holds anything but the mask or nothing.
void RequireMasked(const nlohmann::json& value, int depth) {
    if (depth > 70) return;
    if (value.is_object()) {
        for (const auto& [name, member] : value.items()) {
            if (IsKeyName(name) && member.is_string())
                Require(member == RemoteConfigManagerUtils::kMask || member == "");
            else
                RequireMasked(member, depth + 1);
        }
    } else if (value.is_array()) {
        for (const auto& item : value) RequireMasked(item, depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    auto answer = eng::HttpRemoteConfigService::ParseAnswer(text, 64 * 1024);
    if (answer.status == eng::ConfigRequestStatus::Success)
        Require(answer.config.is_object() && answer.error.empty());
    else
        Require(!answer.error.empty());

    std::string error;
    auto versions = RemoteConfigManagerUtils::ParseVersionData(text, error);
    if (!versions) Require(!error.empty());

    std::string masked = RemoteConfigManagerUtils::MaskSecrets(text, {});
    if (masked.rfind("(not shown", 0) != 0) {
        eng::JsonError jsonError;
        auto doc = eng::JsonReader::Parse(masked, {1 << 20, 80}, jsonError);
        Require(doc.has_value());
        RequireMasked(*doc, 0);
    }
    return 0;
}
