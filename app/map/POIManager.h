#pragma once
// The map mode's places of interest: loads the places and their categories from the content
// database, keeps the visitor's favourites (UserMapData), feeds the place names to the fuzzy
// search, and flies the map camera to a place, a group of places, all places or the visitor.
//
// A flight holds the camera's lock; a flight asked for while the camera is locked is dropped.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/data/FuzzySearch.h"
#include "app/data/POICategory.h"
#include "app/map/PlaceOfInterest.h"
#include "app/map/UserMapData.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "engine/core/Sequence.h"
#include "engine/math/AnimationCurve.h"
#include "engine/math/Vector3.h"

class DatabaseManager;
class MapCameraMovement;
class MapManager;
class UserLocationTarget;
namespace eng {
class Camera;
class MapView;
}  // namespace eng

class POIManager : public eng::Behaviour {
public:
    // A search query is compared up to this many characters (a search field holds fewer).
    static constexpr std::size_t kMaxQueryCharacters = 256;

    // The places, in the database's order until a list screen reorders them.
    std::vector<PlaceOfInterest> POIs;
    eng::Ref<::MapManager> mapManager;
    eng::Ref<MapCameraMovement> mapMovement;
    eng::Ref<eng::Camera> Camera;  // the map camera
    eng::Ref<::DatabaseManager> DatabaseManager;      // injected
    eng::Ref<::UserLocationTarget> UserLocationTarget;  // promise

    float focusTime = 1.5f;       // seconds of a flight
    float focusZoomLevel = 17;    // zoom of a flight to one place
    eng::AnimationCurve focusCurve = eng::AnimationCurve::Linear(0, 0, 1, 1);
    std::string userMapDataPath;  // "<persistent data>/UserMapData"

    eng::Event<> OnFavoriteToggle;
    eng::Event<> OnPOIDataFetched;
    eng::Event<> OnPOICategoriesFetched;
    eng::Event<const PlaceOfInterest&> OnPlaceOfInterestFocus;

    const UserMapData& Favorites() const { return userMapData; }
    std::vector<POICategory> POICategories() const { return poiCategories; }

    void DownloadPOIData();
    void ToggleFavoritePOI(const std::string& poiID);
    bool IsPOIFavorite(const PlaceOfInterest& poi) const;

    void AddPOIsToFuzzySearch();
    void ClearFuzzySearch();
    int GetFuzzySearchTermsCount() const;
    // The closest stored term (a lower-cased place name of the current language) to the query,
    // lower-cased and cut to kMaxQueryCharacters; none without terms.
    std::optional<std::string> FuzzySearchClosest(std::string_view query) const;

    // The screen point of the place (its map position through the map camera); none when the
    // place has no usable position or the map is not there.
    std::optional<eng::Vector3> GetCamPOIPosition(const PlaceOfInterest& poi) const;
    // Flies to the map point under `screenPoint`, ending at zoom `focus` (focusZoomLevel when
    // `focus` <= 0). Dropped while the camera is locked.
    void FocusOnPosition(eng::Vector3 screenPoint, float focus);
    void FocusOnPlaceOfInterest(const PlaceOfInterest& poi);
    void FocusOnMyLocation();
    void FocusOnPOIs(const std::vector<PlaceOfInterest>& pois);
    void FocusOnAll();
    // The screen point of the centre of the box around the places (POIs for the first form);
    // `size` gets the box's extents (latitude span, 0, longitude span) in degrees. None for no
    // places with a usable position.
    std::optional<eng::Vector3> GetCenterPosition() const;
    std::optional<eng::Vector3> GetCenterPosition(const std::vector<PlaceOfInterest>& pois) const;
    std::optional<eng::Vector3> GetCenterPosition(const std::vector<PlaceOfInterest>& pois, eng::Vector3& size) const;

    eng::MapView* abstractMap() const;
    bool IsFlying() const { return flying; }
    // The database's answer with the places has come (the list may be empty).
    bool HasPOIData() const { return poiDataArrived; }

    void VisitFields(eng::FieldVisitor& v) override;

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    eng::Sequence StartUp();
    eng::Sequence Flight(eng::Vector3 screenPoint, float focus);
    void OnFetchedPOICategories(std::vector<POICategory> categories);
    void OnLocaleChange();

    UserMapData userMapData;
    std::vector<POICategory> poiCategories;
    FuzzySearch fuzzySearch;
    bool flying = false;
    bool poiDataArrived = false;
    std::uint64_t termsGeneration = 0;  // a term list waiting for its table is dropped when it moves on
    eng::EventHandlerId localeHandler = 0;
    eng::EventHandlerId tableHandler = 0;
};
