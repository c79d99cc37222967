#pragma once
// A control's link in the current kit language: the translation of `Key` is the address that
// OpenURL hands to the system's link handler.

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"

namespace Kit::UI {

class LocalizedOpenURL : public eng::Behaviour {
public:
    std::string Key;
    std::string localizedLink;
    bool initialized = false;

    void OpenURL();
    void UpdateLink();

    void VisitFields(eng::FieldVisitor& v) override;

protected:
    void OnEnable() override;
};

}  // namespace Kit::UI
