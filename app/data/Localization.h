#pragma once
// One translation package of the kit: a language code and key -> text pairs. Its JSON form is
// {"LanguageCode":"cz","Translation":{"key":"text",...}}; a text may be null.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace Kit::UI {

struct Localization {
    static constexpr std::size_t kMaxJsonBytes = 4 * 1024 * 1024;
    static constexpr int kMaxJsonDepth = 32;  // members other than the two are passed over

    std::string LanguageCode;
    std::map<std::string, std::optional<std::string>> Translation;

    // The package in `json`, or none with the reason in `error` (not JSON, too large, wrong types).
    static std::optional<Localization> Parse(std::string_view json, std::string& error);
};

}  // namespace Kit::UI
