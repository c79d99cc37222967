#pragma once
// A place's marker on the AR mode's printed city map: placed by the place's AR position (pixels
// of the 765 x 574 picture of the printed map) or by its geographic position between the printed
// map's corners, with a box that a tap opens and a second tap closes (one box open at a time)
// and a button that makes the place a favourite.

#include <string_view>

#include "app/map/PlaceOfInterest.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/geo/LatLon.h"
#include "engine/math/Vector2.h"

class POIManagerAR;
class UI_CloudImage;
namespace eng {
class Button;
class Graphic;
class LocalizeStringEvent;
class RectTransform;
}  // namespace eng

class UI_PlaceOfInterestAR : public eng::Behaviour {
public:
    // The AR position is given in pixels of this picture of the printed map.
    static constexpr float kPictureWidth = 765;
    static constexpr float kPictureHeight = 574;
    static constexpr eng::Vector2 kOpenBoxSize{380, 175};

    eng::Ref<POIManagerAR> POIManager;  // promise
    eng::Ref<eng::LocalizeStringEvent> localizeStringEvent;
    float animationDuration = 0.5f;
    eng::Ref<eng::RectTransform> displayBoxTransform;
    eng::Ref<eng::Graphic> favoriteHeartIcon;
    eng::Ref<UI_CloudImage> cloudImage;
    PlaceOfInterest POI;
    eng::Ref<eng::Button> button;  // the favourite button

    // The marker whose box is open, or none.
    static eng::Ref<UI_PlaceOfInterestAR> LastOpened;
    // The printed map's geographic corners and the matching corners in the overlay's units.
    static constexpr eng::LatLon topLeftGPS{50.094250, 14.388292};
    static constexpr eng::LatLon bottomRightGPS{50.070366, 14.438287};
    static constexpr eng::Vector2 topLeftUI{-411, 307};
    static constexpr eng::Vector2 bottomRightUI{411, -307};
    static constexpr eng::Vector2 warpedTopLeft{-411, 307};
    static constexpr eng::Vector2 warpedTopRight{411, 307};
    static constexpr eng::Vector2 warpedBottomRight{411, -307};
    static constexpr eng::Vector2 warpedBottomLeft{-411, -307};

    void Set(const PlaceOfInterest& placeOfInterest, bool isFavorite, bool useARLocation);
    // "lat, lon" between the printed map's corners; (0, 0), with a warning, for a text that is no
    // position.
    static eng::Vector2 RemapCoordinates(std::string_view location);
    static eng::Vector2 GetARCoordinates(eng::Vector2 coordinates);
    static double Remap(double value, double fromMin, double fromMax, double toMin, double toMax);
    void UpdateVisibility(bool active);
    void OnClickMarker();
    void OnClickFavorite();
    void OnFavoriteUpdate();

    void VisitFields(eng::FieldVisitor& v) override;

protected:
    void Start() override;
    void OnDestroy() override;
};
