#pragma once
// One button of the language list: a flag and a label; a tap selects its language through the
// list that made it.

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace eng {
class Text;
class UIImage;
}  // namespace eng
class UI_LanguageSelect;

class UI_LanguageButton : public eng::Behaviour {
public:
    eng::Ref<eng::UIImage> FlagImage;
    eng::Ref<eng::Text> Text;

    void Setup(UI_LanguageSelect& parent, const std::string& languageCode, const std::string& text,
               const std::string& flag);
    void OnButtonClicked();

    const std::string& LanguageCode() const { return languageCode; }

    void VisitFields(eng::FieldVisitor& v) override;

private:
    eng::Ref<UI_LanguageSelect> parent;
    std::string languageCode;
};
