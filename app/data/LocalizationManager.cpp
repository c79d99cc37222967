/*
 * Collects translation packages by language code and answers key lookups for the current language.
 * LoadPackage parses a text and files it through CreateOrAdd, which keeps the map and codeOrder in
 * step. SetLanguage then picks the language and raises OnLanguageChanged, upon which listeners ask
 * GetTranslation again. Loading a package raises no event, so texts already shown change only with
 * the next SetLanguage.
 */
#include "app/data/LocalizationManager.h"

#include <algorithm>
#include <cstdlib>

#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"

namespace Kit::UI {

eng::Ref<LocalizationManager> LocalizationManager::Instance;

void LocalizationManager::VisitFields(eng::FieldVisitor& v) {
    v.Field(loadDebugPackage, "loadDebugPackage");
    v.Field(debugPackage, "debugPackage");
    Behaviour::VisitFields(v);
}

void LocalizationManager::Awake() {
    // Set before the early return, so texts find the manager without a debug package too. The
    // manager that wakes last is the one used.
    Instance = this;
    if (!loadDebugPackage) return;
    LoadPackage(debugPackage);
    // If the debug package could not be read, codeOrder may be empty and front() would be
    // undefined, hence the default.
    SetLanguage(codeOrder.empty() ? std::string(kDefaultLanguage) : codeOrder.front());
}

void LocalizationManager::LoadPackage(const std::string& json) {
    if (json.empty()) {
        eng::Log::Error("[TRANS] ERR: translation is empty");
        return;
    }
    std::string error;
    auto package = Localization::Parse(json, error);
    if (!package) {
        eng::Log::Error("[TRANS] ERR: translation could not be read: {}", error);
        return;
    }
    CreateOrAdd(std::move(*package));
}

void LocalizationManager::CreateOrAdd(Localization l) {
    // try_emplace leaves an existing list alone, so a second package for a language is appended
    // and only fills in keys the first one lacks.
    auto [it, created] = localizations.try_emplace(l.LanguageCode);
    if (created) codeOrder.push_back(l.LanguageCode);
    eng::Log::Info("[TRANS] adding <b>{}</b>", l.LanguageCode);
    it->second.push_back(std::move(l));
}

std::string LocalizationManager::JoinedCodes() const {
    std::string joined;
    for (const auto& code : codeOrder) {
        if (!joined.empty()) joined += ", ";
        joined += code;
    }
    return joined;
}

void LocalizationManager::SetLanguage(const std::string& language) {
    eng::Log::Info("[TRANS] switching language to {}", language);
    CurrentLanguage = language;
    HasLanguage = localizations.count(language) > 0;
    if (!HasLanguage)
        eng::Log::Error("[TRANS] Err: no language code such as {} can be found in {}", language, JoinedCodes());
    // Raised last, because handlers read CurrentLanguage through GetTranslation. It is raised for
    // an unknown language as well, and texts then show their marked keys.
    OnLanguageChanged.Invoke();
}

// True only if the requested language itself was selected. False can mean that the first loaded
// language was selected instead, or, with no packages, that nothing changed.
bool LocalizationManager::TrySelectLanguage(const std::string& language) {
    if (localizations.count(language) > 0) {
        SetLanguage(language);
        return true;
    }
    if (localizations.empty()) {
        eng::Log::Error("[TRANS] can't select {} or default. No translation was provided", language);
        return false;
    }
    eng::Log::Info("[TRANS] Selecting first language. '{}' is not a registered language '{}'", language,
                   JoinedCodes());
    SetLanguage(codeOrder.front());
    return false;
}

std::optional<std::string> LocalizationManager::GetTranslation(const std::string& key) const {
    auto it = localizations.find(CurrentLanguage);
    if (it != localizations.end()) {
        for (const auto& package : it->second) {
            auto entry = package.Translation.find(key);
            if (entry != package.Translation.end()) return entry->second;
        }
    }
    return "<color=#f0f>" + key + "</color>";
}

std::string LocalizationManager::AutodetectLanguage() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (!value || !*value) continue;
        std::string text = value;
        // Without a separator `end` is npos and substr takes the whole value. "C.UTF-8" is cut to
        // "C", which names no language, so the next variable is tried.
        std::size_t end = text.find_first_of("_.@");
        std::string code = text.substr(0, end);
        if (code.empty() || code == "C" || code == "POSIX") continue;
        return code;
    }
    return "en";
}

}  // namespace Kit::UI
