#pragma once
// A slide-up popup with one localized text, shown with an entry of its string table.

#include <string>

#include "app/screens/UI_GenericPopupPage.h"

namespace eng {
class LocalizeStringEvent;
}

class UI_GenericInfoPopup : public UI_GenericPopupPage {
public:
    eng::Ref<eng::LocalizeStringEvent> localizeStringEvent;

    // Sets the text to the entry `stringKey` of the display's table and shows the popup.
    void ShowPopup(const std::string& stringKey);

    void VisitFields(eng::FieldVisitor& v) override;
};
