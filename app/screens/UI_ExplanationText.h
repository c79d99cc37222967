#pragma once
// The line of the map mode that names the current view (about the museum, favourites, the map,
// settings, the place list, a place's details): each setter puts its text into the display.

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/l10n/LocalizedString.h"

namespace eng {
class LocalizeStringEvent;
}

class UI_ExplanationText : public eng::Behaviour {
public:
    eng::LocalizedString explanationAboutMuseumLocalizedString;
    eng::LocalizedString explanationPOIFavoriteListLocalizedString;
    eng::LocalizedString explanationMapLocalizedString;
    eng::LocalizedString explanationProfileSettingsLocalizedString;
    eng::LocalizedString explanationPOIListViewLocalizedString;
    eng::LocalizedString explanationPOIDetailsLocalizedString;
    eng::Ref<eng::LocalizeStringEvent> stringEvent;

    void SetAboutMuseum();
    void SetPOIFavoriteList();
    void SetMap();
    void SetProfileSettings();
    void SetPOIListView();
    // Called by the place details panel.
    void SetPOIDetails();

    void VisitFields(eng::FieldVisitor& v) override;

private:
    void Set(const eng::LocalizedString& text);
};
