#pragma once
// The kit's own translation manager, independent of the engine's tables: JSON packages per
// language, a current language, and texts that follow it (OnLanguageChanged).
//
// - GetTranslation answers from the first package of the current language (in load order) that
//   has the key; a key no package has is shown as "<color=#f0f>key</color>". A package that stores
//   null for a key answers null.
// - A package that cannot be read is logged and loads nothing.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/data/Localization.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Ref.h"

namespace Kit::UI {

class LocalizationManager : public eng::Behaviour {
public:
    static constexpr const char* kDefaultLanguage = "cz";

    bool loadDebugPackage = false;
    std::string debugPackage;  // one package in JSON, used only with loadDebugPackage
    eng::Event<> OnLanguageChanged;
    std::map<std::string, std::vector<Localization>> localizations;
    static eng::Ref<LocalizationManager> Instance;
    bool HasLanguage = false;
    std::string CurrentLanguage;

    void LoadPackage(const std::string& json);
    void SetLanguage(const std::string& language);
    bool TrySelectLanguage(const std::string& language);
    std::optional<std::string> GetTranslation(const std::string& key) const;
    // The device's language: the language part of the desktop's locale settings ("cs" for
    // "cs_CZ.UTF-8"), "en" when there is none.
    static std::string AutodetectLanguage();

    // Codes in the order they were first loaded.
    const std::vector<std::string>& LanguageCodes() const { return codeOrder; }

    void VisitFields(eng::FieldVisitor& v) override;

protected:
    void Awake() override;

private:
    void CreateOrAdd(Localization l);
    std::string JoinedCodes() const;

    std::vector<std::string> codeOrder;
};

}  // namespace Kit::UI
