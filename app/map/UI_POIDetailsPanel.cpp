/*
 * Fills the page from one place and opens it. Show copies the place into POI, and the press
 * handlers read that copy at tap time, so they act on whatever was shown last. The place manager
 * is resolved again at each map opening and is asked for the favourite state, while the link
 * buttons depend on POILinks alone.
 */
#include "app/map/UI_POIDetailsPanel.h"

#include "app/content/UI_CloudImage.h"
#include "app/foundation/DI.h"
#include "app/foundation/DIFieldAttributes.h"
#include "app/kit/ui/Page.h"
#include "app/map/MapSceneHook.h"
#include "app/map/POILinks.h"
#include "app/map/POIManager.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/SceneObject.h"
#include "engine/l10n/LocalizeStringEvent.h"
#include "engine/ui/Button.h"
#include "engine/ui/UIImage.h"

void UI_POIDetailsPanel::VisitFields(eng::FieldVisitor& v) {
    v.Field(page, "page");
    v.Field(header, "header");
    v.Field(content, "content");
    v.Field(cloudImage, "cloudImage");
    v.Field(websiteButton, "websiteButton");
    v.Field(navigateButton, "navigateButton");
    v.Field(favoriteButton, "favoriteButton");
    v.Field(favoriteHeartIcon, "favoriteHeartIcon");
    v.Promise(poiManager, "poiManager");
    eng::Behaviour::VisitFields(v);
}

void UI_POIDetailsPanel::Awake() { MapSceneHook::EveryOpening(*this, "UI_POIDetailsPanel", [this] { BindToMap(); }); }

void UI_POIDetailsPanel::Start() {
    // Nothing to open before a place is shown.
    Bind(websiteButton, websiteHandler, false, &UI_POIDetailsPanel::OnWebsitePressed);
    Bind(navigateButton, navigateHandler, false, &UI_POIDetailsPanel::OnNavigatePressed);
    // The heart is bound once, guarded by the zero id, because Show rebinds just the two link
    // buttons.
    if (auto* heart = favoriteButton.Get())
        if (favoriteHandler == 0) favoriteHandler = heart->onClick.Add(*this, [this] { OnFavoritePressed(); });
}

void UI_POIDetailsPanel::BindToMap() { DI::Resolve(*this); }

void UI_POIDetailsPanel::Bind(const eng::Ref<eng::Button>& button, eng::EventHandlerId& handlerId, bool shown,
                              void (UI_POIDetailsPanel::*handler)()) {
    auto* b = button.Get();
    if (!b) return;
    // Removing the previous handler first keeps a second Show from opening the link twice on one
    // tap. A hidden button ends with id 0 and no handler.
    b->onClick.Remove(handlerId);
    handlerId = 0;
    b->GetSceneObject().SetActive(shown);
    if (shown) handlerId = b->onClick.Add(*this, [this, handler] { (this->*handler)(); });
}

void UI_POIDetailsPanel::Show(const PlaceOfInterest& poi) {
    POI = poi;
    if (auto* title = header.Get()) title->SetStringReference(POI.Name);
    if (auto* text = content.Get()) text->SetStringReference(POI.Description);
    if (auto* picture = cloudImage.Get()) picture->Set(POI.ImageID, kPictureWidth, kPictureHeight);
    auto* manager = poiManager.Get();
    // Without a manager the heart is drawn faint, as for a place that is not a favourite.
    SetFavoriteVisibility(manager && manager->IsPOIFavorite(POI));
    Bind(websiteButton, websiteHandler, POILinks::Website(POI).has_value(), &UI_POIDetailsPanel::OnWebsitePressed);
    Bind(navigateButton, navigateHandler, POILinks::Navigation(POI).has_value(),
         &UI_POIDetailsPanel::OnNavigatePressed);
    // The page opens last, when its texts, picture and buttons are already set.
    if (auto* p = page.Get()) p->Show();
}

void UI_POIDetailsPanel::SetFavoriteVisibility(bool isFavorite) {
    if (auto* heart = favoriteHeartIcon.Get()) heart->color = eng::Color(1, 1, 1, isFavorite ? 1.0f : 0.2f);
}

void UI_POIDetailsPanel::OnFavoritePressed() {
    auto* manager = poiManager.Get();
    if (!manager) return;
    manager->ToggleFavoritePOI(POI.ID);
    // The state is read back from the manager instead of being flipped here, so the heart shows
    // what was really stored.
    SetFavoriteVisibility(manager->IsPOIFavorite(POI));
}

void UI_POIDetailsPanel::OnWebsitePressed() { POILinks::OpenWebsite(POI); }

void UI_POIDetailsPanel::OnNavigatePressed() { POILinks::OpenNavigation(POI); }
