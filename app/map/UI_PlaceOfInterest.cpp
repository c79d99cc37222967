/*
 * Drives one map marker through two separate scale animations: the layer's filters scale the
 * marker itself, while Open and Close scale its box. Set fills the marker with a place and a
 * camera, and TryInit subscribes to the manager's favourite and focus events. FocusOnPOI requests
 * the flight, raises the marker among its siblings and opens the box, which then listens to the
 * camera until it closes.
 */
#include "app/map/UI_PlaceOfInterest.h"

#include "app/content/UI_CloudImage.h"
#include "app/foundation/DI.h"
#include "app/map/MapCameraMovement.h"
#include "app/map/POIManager.h"
#include "app/map/UI_POIVisualizer.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/l10n/LocalizeStringEvent.h"
#include "engine/tween/UiTweens.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace {
// Both scales have z at 0, so a tween from one to the other changes only x and y.
constexpr eng::Vector3 kPlaceMarkerShown{1, 1, 0};
constexpr eng::Vector3 kPlaceMarkerHidden{0, 0, 0};
}  // namespace

void UI_PlaceOfInterest::VisitFields(eng::FieldVisitor& v) {
    v.Promise(POIManager, "POIManager");
    v.Field(localizeStringEvent, "localizeStringEvent");
    v.Field(animationDuration, "animationDuration");
    v.Field(displayBoxTransform, "displayBoxTransform");
    v.Field(favoriteHeartIcon, "favoriteHeartIcon");
    v.Field(cloudImage, "cloudImage");
    v.Field(manager, "manager");
    v.Field(mapCameraMovement, "mapCameraMovement");
    eng::Behaviour::VisitFields(v);
}

eng::Color UI_PlaceOfInterest::HeartColor(bool isFavorite) { return {1, 1, 1, isFavorite ? 1.0f : 0.2f}; }

void UI_PlaceOfInterest::Start() { TryInit(); }

// Called from Start and from FocusOnPOI, since a focus may come before Start has run; the init
// flag keeps the two handlers from being added twice.
void UI_PlaceOfInterest::TryInit() {
    if (init) return;
    init = true;
    DI::Resolve(*this);
    auto* places = POIManager.Get();
    if (!places) return;
    places->OnFavoriteToggle.Add(*this, [this] { OnFavoriteUpdate(); });
    places->OnPlaceOfInterestFocus.Add(*this, [this](const PlaceOfInterest& place) { OnPlaceOfInterestFocus(place); });
}

void UI_PlaceOfInterest::OnDestroy() {
    if (auto* camera = mapCameraMovement.Get(); camera && closeOnMove) camera->OnMoveCamera.Remove(closeOnMove);
    closeOnMove = 0;
}

void UI_PlaceOfInterest::Set(const PlaceOfInterest& placeOfInterest, bool isFavorite, UI_POIVisualizer* visualizer,
                             MapCameraMovement* camera) {
    // A box left open on the old camera must not listen to it any more.
    Close();
    POI = placeOfInterest;
    // Cleared first, so a marker given a new place without a readable position does not keep the
    // old place's point.
    metres.reset();
    if (auto where = POI.VectorLocation()) metres = eng::WebMercator::FromLatLon(*where);
    manager = visualizer;
    mapCameraMovement = camera;
    if (auto* label = localizeStringEvent.Get(); label && !(label->StringReference == POI.Name))
        label->SetStringReference(POI.Name);
    SetHeart(isFavorite);
    if (auto* picture = cloudImage.Get()) picture->Set(POI.ImageID, kPictureWidth, kPictureHeight);
}

void UI_PlaceOfInterest::SetHeart(bool isFavorite) {
    if (auto* heart = favoriteHeartIcon.Get()) heart->color = HeartColor(isFavorite);
}

void UI_PlaceOfInterest::OnFavoriteUpdate() {
    // The toggle event does not say which place changed, so each marker asks the manager about its
    // own.
    if (auto* places = POIManager.Get()) SetHeart(places->IsPOIFavorite(POI));
}

void UI_PlaceOfInterest::OnPlaceOfInterestFocus(const PlaceOfInterest& place) {
    // Places are compared by ID: a focus on this marker's own place leaves its box as it is.
    if (place.ID != POI.ID) Close();
}

void UI_PlaceOfInterest::UpdateVisibility(bool active) {
    auto& object = GetSceneObject();
    // A running tween is stopped first, or two quick filter changes would pull the scale in
    // opposite directions. Only the scale changes here; the object's active state belongs to the
    // layer's UpdatePOIs, which sets it from the screen point.
    eng::Tweens::Kill(object);
    eng::UiTweens::ScaleTo(object, active ? kPlaceMarkerShown : kPlaceMarkerHidden, animationDuration);
    POI.Active = active;
}

// Without a manager nothing happens at all, so the box does not open either.
void UI_PlaceOfInterest::FocusOnPOI() {
    TryInit();
    auto* places = POIManager.Get();
    if (!places) return;
    places->FocusOnPlaceOfInterest(POI);
    auto& object = GetSceneObject();
    if (auto* layer = manager.Get()) {
        auto& layerObject = layer->GetSceneObject();
        if (object.Parent() != &layerObject) object.SetParent(&layerObject, false);
    }
    // The last sibling is drawn on top: among 12 children the marker moves to index 11. This comes
    // after the change of parent, so that the count is taken from the layer.
    if (auto* parent = object.Parent()) object.SetSiblingIndex(parent->ChildCount() - 1);
    // A picture that still has no URL gets its default image, so the box does not open empty.
    if (auto* picture = cloudImage.Get(); picture && picture->URL().empty()) {
        eng::Log::Info("IMAGE GETTING SET");
        picture->Set(picture->defaultImageID, kPictureWidth, kPictureHeight);
    }
    Open();
}

void UI_PlaceOfInterest::ShowDetails() {
    if (auto* layer = manager.Get()) layer->ShowDetailsPanel(POI);
}

void UI_PlaceOfInterest::Open() {
    auto* camera = mapCameraMovement.Get();
    // A camera is required because its move event is what closes the box on a pan. Returning when
    // already open keeps a single subscription, as a second one would overwrite the id in
    // closeOnMove and the first could no longer be removed.
    if (!camera || opened) return;
    if (auto* box = displayBoxTransform.Get()) {
        auto& boxObject = box->GetSceneObject();
        eng::Tweens::Kill(boxObject);
        eng::UiTweens::ScaleTo(boxObject, kPlaceMarkerShown, animationDuration);
    }
    opened = true;
    closeOnMove = camera->OnMoveCamera.Add(*this, [this] { Close(); });
}

// Does nothing on a closed box, so Set and the focus handler can call it freely. When the camera's
// move event is the caller, the handler removes itself from that event while it runs.
void UI_PlaceOfInterest::Close() {
    if (!opened) return;
    if (auto* box = displayBoxTransform.Get()) {
        auto& boxObject = box->GetSceneObject();
        eng::Tweens::Kill(boxObject);
        eng::UiTweens::ScaleTo(boxObject, kPlaceMarkerHidden, animationDuration);
    }
    opened = false;
    if (auto* camera = mapCameraMovement.Get()) camera->OnMoveCamera.Remove(closeOnMove);
    closeOnMove = 0;
}
