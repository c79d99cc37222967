#pragma once
// The intro's language list: one button per locale the localization settings offer, in their
// order, spawned under `Parent` once the localization service is ready. A button shows the
// locale's own name from the settings (its code when the settings give none) and its flag
// (DefaultFlag for a code without one). Choosing a language remembers that one was chosen
// ("Language" = 1), selects it and raises OnLanguageSelected.
// Registers itself at creation; its page is rebuilt after a translation patch.

#include <functional>
#include <map>
#include <string>

#include "app/screens/IPageWrapping.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Ref.h"

namespace Kit::UI {
class Page;
}
namespace eng {
class SceneObject;
}
class UI_LanguageButton;

class UI_LanguageSelect : public eng::Behaviour, public PageWrapping<UI_LanguageSelect> {
public:
    // Makes one button under the given parent (the template of the list's buttons).
    using ButtonTemplate = std::function<UI_LanguageButton&(eng::SceneObject& parent)>;

    // Raised after every choice (the intro goes on with it).
    eng::Event<> OnLanguageSelected;
    eng::Ref<Kit::UI::Page> Page;
    // The object that holds the buttons; every child of it is replaced by SpawnLocales.
    eng::Ref<eng::SceneObject> Parent;
    ButtonTemplate LanguagePrefab;
    // Sprite names of the flags by locale code.
    std::map<std::string, std::string> FlagsByCode;
    std::string DefaultFlag;

    void SelectLanguage(const std::string& languageCode);
    void SpawnLocales();

    void VisitFields(eng::FieldVisitor& v) override;

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;
};
