/*
 * Puts a place's marker on the printed map's overlay by linear mapping and opens or closes its
 * box. Set copies the place and picks which of its two positions to use. OnClickMarker keeps to
 * one open box through the static LastOpened, which all markers share, and requests the picture
 * only when a box opens. A favourite goes through the manager, and the heart is then coloured from
 * the manager's answer.
 */
#include "app/map/UI_PlaceOfInterestAR.h"

#include "app/content/UI_CloudImage.h"
#include "app/foundation/DI.h"
#include "app/map/POIManagerAR.h"
#include "app/map/UI_PlaceOfInterest.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/l10n/LocalizeStringEvent.h"
#include "engine/tween/UiTweens.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

eng::Ref<UI_PlaceOfInterestAR> UI_PlaceOfInterestAR::LastOpened;

void UI_PlaceOfInterestAR::VisitFields(eng::FieldVisitor& v) {
    v.Promise(POIManager, "POIManager");
    v.Field(localizeStringEvent, "localizeStringEvent");
    v.Field(animationDuration, "animationDuration");
    v.Field(displayBoxTransform, "displayBoxTransform");
    v.Field(favoriteHeartIcon, "favoriteHeartIcon");
    v.Field(cloudImage, "cloudImage");
    v.Field(button, "button");
    eng::Behaviour::VisitFields(v);
}

void UI_PlaceOfInterestAR::Start() { DI::Resolve(*this); }

void UI_PlaceOfInterestAR::OnDestroy() {
    // Only the marker that holds the shared reference clears it; another marker's open box stays
    // registered.
    if (LastOpened.Get() == this) LastOpened.Reset();
}

void UI_PlaceOfInterestAR::Set(const PlaceOfInterest& placeOfInterest, bool isFavorite, bool useARLocation) {
    POI = placeOfInterest;
    if (auto* label = localizeStringEvent.Get()) label->SetStringReference(POI.Name);
    if (auto* heart = favoriteHeartIcon.Get()) heart->color = UI_PlaceOfInterest::HeartColor(isFavorite);
    // The button only adds a favourite, so it is disabled for a place that already is one.
    if (auto* favorite = button.Get()) favorite->interactable = !isFavorite;
    if (auto* rect = GetComponent<eng::RectTransform>())
        rect->anchoredPosition = useARLocation ? GetARCoordinates(POI.ARLocation) : RemapCoordinates(POI.Location);
}

// Linear and without clamping: a value outside the source range lands outside the target range.
// Either range may run downwards, but fromMin and fromMax must differ, or this divides by zero.
// Remap(5, 0, 10, -411, 411) gives 0.5 * 822 - 411 = 0.
double UI_PlaceOfInterestAR::Remap(double value, double fromMin, double fromMax, double toMin, double toMax) {
    return (value - fromMin) / (fromMax - fromMin) * (toMax - toMin) + toMin;
}

eng::Vector2 UI_PlaceOfInterestAR::RemapCoordinates(std::string_view location) {
    auto parsed = eng::LatLon::Parse(location);
    if (!parsed.value) {
        eng::Log::Warning("[MAP] An AR marker's position \"{}\" cannot be read ({}); it goes to the map's centre",
                          location.substr(0, eng::LatLon::MaxTextLength), parsed.error);
        return {0, 0};
    }
    const auto& at = *parsed.value;
    // Longitude gives x and latitude gives y. Latitude falls from the top corner to the bottom
    // one, as the overlay's y does from 307 to -307. The midpoint, 50.082308 and 14.4132895, comes
    // out at (0, 0).
    return {static_cast<float>(Remap(at.longitude, topLeftGPS.longitude, bottomRightGPS.longitude, topLeftUI.x,
                                     bottomRightUI.x)),
            static_cast<float>(
                Remap(at.latitude, topLeftGPS.latitude, bottomRightGPS.latitude, topLeftUI.y, bottomRightUI.y))};
}

eng::Vector2 UI_PlaceOfInterestAR::GetARCoordinates(eng::Vector2 coordinates) {
    // Picture pixels count down from the top left, while the overlay's y grows upwards; the
    // negative height difference turns the axis. Pixel (382.5, 287) gives (0, 0), and (0, 574)
    // gives (-411, -307).
    return {topLeftUI.x + coordinates.x / kPictureWidth * (bottomRightUI.x - topLeftUI.x),
            topLeftUI.y + coordinates.y / kPictureHeight * (bottomRightUI.y - topLeftUI.y)};
}

void UI_PlaceOfInterestAR::UpdateVisibility(bool active) {
    if (auto* box = displayBoxTransform.Get()) {
        eng::Tweens::Kill(*box);
        eng::UiTweens::SizeTo(*box, active ? kOpenBoxSize : eng::Vector2{0, 0}, animationDuration);
    }
    // An opened marker becomes the last sibling, so its neighbours do not cover the box.
    if (active)
        if (auto* parent = GetSceneObject().Parent()) GetSceneObject().SetSiblingIndex(parent->ChildCount() - 1);
    POI.Active = active;
}

void UI_PlaceOfInterestAR::OnClickMarker() {
    // The open box closes first, whichever marker owns it. With A open, a tap on B closes A and
    // opens B; a second tap on B closes it and returns before it could open again.
    if (auto* open = LastOpened.Get()) {
        open->UpdateVisibility(false);
        if (open == this) {
            LastOpened.Reset();
            return;
        }
    }
    LastOpened = this;
    UpdateVisibility(true);
    if (auto* picture = cloudImage.Get())
        picture->Set(POI.ImageID, UI_PlaceOfInterest::kPictureWidth, UI_PlaceOfInterest::kPictureHeight);
}

void UI_PlaceOfInterestAR::OnClickFavorite() {
    auto* places = POIManager.Get();
    if (!places) return;
    places->ToggleFavoritePOI(POI.ID);
    // Disabled right after the toggle, so a second press cannot run it again.
    if (auto* favorite = button.Get()) favorite->interactable = false;
    OnFavoriteUpdate();
}

void UI_PlaceOfInterestAR::OnFavoriteUpdate() {
    auto* places = POIManager.Get();
    if (!places) return;
    if (auto* heart = favoriteHeartIcon.Get()) heart->color = UI_PlaceOfInterest::HeartColor(places->IsPOIFavorite(POI));
}
