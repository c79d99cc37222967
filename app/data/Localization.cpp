/*
 * Turns the JSON text of a package into a Localization, checking each part before it is read. The
 * first problem ends the parse with a message in `error` and no package, so a caller never gets a
 * half-filled one. On success `error` is left as it was.
 */
#include "app/data/Localization.h"

#include <nlohmann/json.hpp>

#include "engine/core/JsonReader.h"

namespace Kit::UI {

std::optional<Localization> Localization::Parse(std::string_view json, std::string& error) {
    eng::JsonError jsonError;
    auto parsed = eng::JsonReader::Parse(json, {kMaxJsonBytes, kMaxJsonDepth}, jsonError);
    // The two limit errors are tested before the general check, which would otherwise report them
    // as "not a JSON object".
    if (jsonError.kind == eng::JsonError::Kind::TooLarge) {
        error = "the package is larger than " + std::to_string(kMaxJsonBytes) + " bytes";
        return std::nullopt;
    }
    if (jsonError.kind == eng::JsonError::Kind::TooDeep) {
        error = "the package is nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
        return std::nullopt;
    }
    if (!parsed || !parsed->is_object()) {
        error = "the package is not a JSON object";
        return std::nullopt;
    }
    const nlohmann::json& document = *parsed;
    Localization package;
    if (auto code = document.find("LanguageCode"); code != document.end()) {
        if (!code->is_string()) {
            error = "\"LanguageCode\" must be a text";
            return std::nullopt;
        }
        package.LanguageCode = code->get<std::string>();
    }
    // A missing or null "Translation" is accepted and gives a package without texts.
    if (auto translation = document.find("Translation"); translation != document.end() && !translation->is_null()) {
        if (!translation->is_object()) {
            error = "\"Translation\" must be an object of texts";
            return std::nullopt;
        }
        // A null text is stored as an empty optional, which keeps a key known to have no text
        // apart from an absent key.
        for (auto it = translation->begin(); it != translation->end(); ++it) {
            if (it->is_null()) {
                package.Translation[it.key()] = std::nullopt;
            } else if (it->is_string()) {
                package.Translation[it.key()] = it->get<std::string>();
            } else {
                error = "the text of \"" + it.key() + "\" must be a text or null";
                return std::nullopt;
            }
        }
    }
    return package;
}

}  // namespace Kit::UI
