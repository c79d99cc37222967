#pragma once
// One marker of the map's marker layer: the place's name, a heart for a favourite and, in a box
// that pops out when the marker is tapped, the place's picture. Tapping flies the camera to the
// place and opens the box; a pan of the visitor closes it (the manager's flights do not), and so
// does the focus on another place, so at most one box is open.

#include <optional>

#include "app/map/PlaceOfInterest.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "engine/geo/WebMercator.h"
#include "engine/math/Color.h"

class MapCameraMovement;
class POIManager;
class UI_CloudImage;
class UI_POIVisualizer;
namespace eng {
class Graphic;
class LocalizeStringEvent;
class RectTransform;
}  // namespace eng

class UI_PlaceOfInterest : public eng::Behaviour {
public:
    // The picture of a marker's box.
    static constexpr int kPictureWidth = 70;
    static constexpr int kPictureHeight = 120;

    eng::Ref<::POIManager> POIManager;  // promise
    eng::Ref<eng::LocalizeStringEvent> localizeStringEvent;
    float animationDuration = 0.5f;
    eng::Ref<eng::RectTransform> displayBoxTransform;
    eng::Ref<eng::Graphic> favoriteHeartIcon;
    eng::Ref<UI_CloudImage> cloudImage;
    PlaceOfInterest POI;
    eng::Ref<UI_POIVisualizer> manager;
    eng::Ref<MapCameraMovement> mapCameraMovement;

    // White, opaque for a favourite and faint otherwise (every heart of the map mode).
    static eng::Color HeartColor(bool isFavorite);

    void Set(const PlaceOfInterest& placeOfInterest, bool isFavorite, UI_POIVisualizer* visualizer,
             MapCameraMovement* camera);
    // Shows (scale 1) or hides (scale 0) the marker over animationDuration; the place's Active.
    void UpdateVisibility(bool active);
    // Bound to the marker: flies to the place and opens the box.
    void FocusOnPOI();
    // Bound to the box: the place's details.
    void ShowDetails();
    void Open();
    void Close();
    bool IsOpen() const { return opened; }
    // The place's position in Web Mercator metres, read from its Location once at Set; none
    // without a usable one. The layer projects it on every map update.
    const std::optional<eng::MercatorMetres>& Metres() const { return metres; }

    void VisitFields(eng::FieldVisitor& v) override;

protected:
    void Start() override;
    void OnDestroy() override;

private:
    std::optional<eng::MercatorMetres> metres;
    void TryInit();
    void OnFavoriteUpdate();
    void OnPlaceOfInterestFocus(const PlaceOfInterest& place);
    void SetHeart(bool isFavorite);

    bool opened = false;
    bool init = false;
    eng::EventHandlerId closeOnMove = 0;
};
