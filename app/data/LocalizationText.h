#pragma once
// A text element that shows the kit translation of `key` in the current language and follows
// language changes while it is enabled.
//
// - A key whose package stores null shows the key in magenta quotes (or "<none>" for an empty
//   key) and logs it as missing.
// - OnApply is raised when the text was set and again 0.1 s later, once its size has settled.

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "engine/core/Sequence.h"
#include "engine/ui/Text.h"

namespace Kit::UI {

class LocalizationText : public eng::Behaviour {
public:
    static constexpr double kSizeSettledSeconds = 0.1;

    std::string key;
    eng::Event<> OnApply;
    eng::Ref<eng::Text> text;
    bool initialized = false;

    void ChangeTextKey(const std::string& newKey);
    void UpdateText();

    void VisitFields(eng::FieldVisitor& v) override;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void ScheduleSizeSettled();
    eng::Sequence SizeSettled();

    eng::EventHandlerId subscription{};
    bool subscribed = false;
};

}  // namespace Kit::UI
