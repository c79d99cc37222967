#pragma once
// The page with one place's details: name, description, a large picture, the heart, and the
// website and navigation buttons, each shown only when the place has that link (POILinks).
// Every Show binds the buttons anew: a button opens the shown place's link only, once.

#include "app/map/PlaceOfInterest.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Ref.h"

namespace eng {
class Button;
class LocalizeStringEvent;
class UIImage;
}  // namespace eng
namespace Kit::UI {
class Page;
}
class POIManager;
class UI_CloudImage;

class UI_POIDetailsPanel : public eng::Behaviour {
public:
    static constexpr int kPictureWidth = 700;
    static constexpr int kPictureHeight = 400;

    eng::Ref<Kit::UI::Page> page;
    eng::Ref<eng::LocalizeStringEvent> header;
    eng::Ref<eng::LocalizeStringEvent> content;
    eng::Ref<UI_CloudImage> cloudImage;
    eng::Ref<eng::Button> websiteButton;
    eng::Ref<eng::Button> navigateButton;
    eng::Ref<eng::Button> favoriteButton;
    eng::Ref<eng::UIImage> favoriteHeartIcon;
    eng::Ref<::POIManager> poiManager;  // promise
    PlaceOfInterest POI;

    void Show(const PlaceOfInterest& poi);
    void SetFavoriteVisibility(bool isFavorite);
    void OnFavoritePressed();
    void OnWebsitePressed();
    void OnNavigatePressed();
    void BindToMap();

    void VisitFields(eng::FieldVisitor& v) override;

protected:
    void Awake() override;
    void Start() override;

private:
    // Shows `button` when `shown` and binds its click to `handler` alone.
    void Bind(const eng::Ref<eng::Button>& button, eng::EventHandlerId& handlerId, bool shown,
              void (UI_POIDetailsPanel::*handler)());

    eng::EventHandlerId websiteHandler = 0;
    eng::EventHandlerId navigateHandler = 0;
    eng::EventHandlerId favoriteHandler = 0;
};
