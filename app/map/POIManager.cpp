/*
 * Loads the places, categories and favourites, keeps the search terms in the selected language and
 * flies the map camera to places. StartUp requests the data, subscribes to language and text
 * changes, then runs the first two flights. The Focus methods turn their target into a screen
 * point and pass it to FocusOnPosition, which starts Flight unless the camera's movement is
 * locked. Flight holds that lock from start to end, so flights do not overlap. The term list is
 * rebuilt after each download or language change, and a generation counter discards rebuilds that
 * were overtaken while waiting for their table.
 */
#include "app/map/POIManager.h"

#include <algorithm>
#include <cmath>

#include "app/data/DatabaseManager.h"
#include "app/foundation/DI.h"
#include "app/map/AbstractMap.h"
#include "app/map/MapCameraMovement.h"
#include "app/map/MapManager.h"
#include "app/map/UserLocationTarget.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/geo/GeoServices.h"
#include "engine/l10n/LocalizationSystem.h"
#include "engine/l10n/UnicodeText.h"
#include "engine/render/Camera.h"

namespace {

constexpr float kPoiMyLocationZoom = 17;
constexpr float kPoiAllZoom = 11;
// How long the start-up's first flight waits for the places before it is skipped.
constexpr double kPoiFirstFlightWaitSeconds = 10;

float PoiClamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Empty while no language is selected; callers take that as "not yet" and do not ask for a table
// with it.
std::string PoiLocaleCode() {
    auto* locale = eng::LocalizationSystem::Get().SelectedLocale();
    return locale ? locale->code : std::string();
}

// Gives the camera back when a flight ends in any way, stopped sequences included.
struct PoiFlightLock {
    eng::Ref<MapCameraMovement> movement;
    const eng::Object* holder;
    bool* flying;
    ~PoiFlightLock() {
        *flying = false;
        // Unlocks only while this holder still has the lock, so a lock that has passed to someone
        // else is left alone. The reference is looked up again because the movement may be gone by
        // the time the flight ends.
        if (auto* m = movement.Get(); m && m->Locker() == holder) m->UnlockMovement(*holder);
    }
};

}  // namespace

void POIManager::VisitFields(eng::FieldVisitor& v) {
    v.Field(mapManager, "mapManager");
    v.Field(mapMovement, "mapMovement");
    v.Field(Camera, "Camera");
    v.Inject(DatabaseManager, "DatabaseManager");
    v.Promise(UserLocationTarget, "UserLocationTarget");
    v.Field(focusTime, "focusTime");
    v.Field(focusZoomLevel, "focusZoomLevel");
    v.Field(userMapDataPath, "userMapDataPath");
    eng::Behaviour::VisitFields(v);
}

void POIManager::Awake() {
    // Has to be settled before Start, whose sequence loads the favourites from this path.
    if (userMapDataPath.empty()) userMapDataPath = UserMapData::DefaultPath().string();
    DI::Resolve(*this);
}

void POIManager::Start() { StartSequence(StartUp()); }

void POIManager::OnDestroy() {
    // At shutdown the engine or its localization system may already be gone, and then there is
    // nothing to unsubscribe from.
    if (eng::Engine::HasCurrent()) {
        if (auto* l10n = eng::Engine::Current().FindSystem<eng::LocalizationSystem>()) {
            l10n->SelectedLocaleChanged.Remove(localeHandler);
            l10n->Strings().TableChanged.Remove(tableHandler);
        }
    }
}

eng::Sequence POIManager::StartUp() {
    DownloadPOIData();
    if (DatabaseManager)
        DatabaseManager->FetchCategories([this](const std::vector<POICategory>& list) { OnFetchedPOICategories(list); },
                                         this);
    userMapData = UserMapData::LoadOrCreate(userMapDataPath);
    auto& l10n = eng::LocalizationSystem::Get();
    // The names' table, asked for now, is usually there when the places come.
    if (auto code = PoiLocaleCode(); !code.empty())
        l10n.Strings().GetTableAsync(PlaceOfInterest::kTextTable, code, this, [](const auto&) {});
    localeHandler = l10n.SelectedLocaleChanged.Add(*this, [this](const eng::Locale&) { OnLocaleChange(); });
    // The place names come from the cloud texts, which may be patched after they were loaded.
    tableHandler = l10n.Strings().TableChanged.Add(*this, [this](eng::StringTable& table) {
        // Only a change to the place names in the selected language affects the search terms;
        // other tables and languages are ignored.
        if (table.TableCollectionName() == PlaceOfInterest::kTextTable && table.LocaleIdentifier() == PoiLocaleCode())
            OnLocaleChange();
    });

    co_await eng::Seconds(0.5);
    // The first overview needs the places: it waits for them a while, and is skipped without them.
    const double waitUntil = eng::Time::Seconds() + kPoiFirstFlightWaitSeconds;
    // Ends at whichever comes first, the data or the deadline. An empty list counts as arrived
    // too, and FocusOnAll then only logs that there is nothing to show.
    co_await eng::Until([this, waitUntil] { return poiDataArrived || eng::Time::Seconds() >= waitUntil; });
    if (poiDataArrived) FocusOnAll();
    else eng::Log::Warning("POIManager: the places have not arrived; the first overview is skipped");
    // FocusOnAll returns at once while its flight runs as a sequence of its own. If that flight
    // still holds the lock after these two seconds, FocusOnPosition drops the one to the visitor.
    co_await eng::Seconds(2);
    FocusOnMyLocation();
}

void POIManager::DownloadPOIData() {
    if (!DatabaseManager) {
        eng::Log::Error("POIManager: no database manager; the places cannot be loaded");
        return;
    }
    DatabaseManager->FetchPOIData(
        [this](const std::vector<DB_POI>& records) {
            // The list, the flag and the term rebuild all come before the event, so listeners find
            // the new places in POIs. The terms themselves may still be waiting for their table.
            POIs = PlaceOfInterest::FromRecords(records, "POIManager");
            poiDataArrived = true;
            ClearFuzzySearch();
            AddPOIsToFuzzySearch();
            eng::Log::Info("POI Data loaded - Count: " + std::to_string(POIs.size()));
            OnPOIDataFetched.Invoke();
        },
        this);
}

void POIManager::OnFetchedPOICategories(std::vector<POICategory> categories) {
    poiCategories = std::move(categories);
    OnPOICategoriesFetched.Invoke();
}

void POIManager::ToggleFavoritePOI(const std::string& poiID) {
    // The AR mode's manager writes the same file: its changes since this one read it stay.
    userMapData = UserMapData::LoadOrCreate(userMapDataPath);
    userMapData.Toggle(poiID);
    userMapData.Save(userMapDataPath);
    // Raised last, so that listeners asking IsPOIFavorite get the new state.
    OnFavoriteToggle.Invoke();
}

// Answers from the copy in memory, read at start-up and again at each toggle, not from the file.
bool POIManager::IsPOIFavorite(const PlaceOfInterest& poi) const { return userMapData.Contains(poi.ID); }

// Only adds terms, so the caller has to run ClearFuzzySearch first or the old ones would stay
// beside the new.
void POIManager::AddPOIsToFuzzySearch() {
    const std::string code = PoiLocaleCode();
    // The callback keeps its own copy of this number. If the language changes while its table
    // loads, clearing and adding again raise termsGeneration by two, and the late callback no
    // longer matches and adds nothing.
    const std::uint64_t generation = ++termsGeneration;
    auto add = [this, code, generation](const eng::StringDatabase::TablePtr& table) {
        if (generation != termsGeneration) return;  // a later language or list replaced this one
        if (!table) {
            eng::Log::Warning("POIManager: no place names in \"{}\" for \"{}\"; the search has no terms",
                              PlaceOfInterest::kTextTable, code);
            return;
        }
        for (const auto& poi : POIs) {
            if (!poi.Active) continue;
            auto name = eng::LocalizedString::Resolve(table.get(), PlaceOfInterest::kTextTable,
                                                      poi.Name.TableEntryReference, code);
            // A name that is missing or empty in this language gives no term.
            if (!name.ok || name.value.empty()) continue;
            // Terms and queries are both lowercased with the language's code; they have to go
            // through the same conversion to match.
            fuzzySearch.AddTerm(eng::UnicodeText::ToLower(name.value, code));
        }
    };
    if (code.empty()) {
        // No language yet: the terms come once one is selected.
        eng::LocalizationSystem::Get().WhenInitialized(this, [this] {
            // Without this check, a start that ends with no language selected would lead straight
            // back here and register the same wait again.
            if (!PoiLocaleCode().empty()) OnLocaleChange();
        });
        return;
    }
    auto& strings = eng::LocalizationSystem::Get().Strings();
    // A table already in memory gives the terms before this method returns; otherwise they come
    // later through the same callback.
    if (auto table = strings.FindLoadedTable(PlaceOfInterest::kTextTable, code)) add(table);
    else strings.GetTableAsync(PlaceOfInterest::kTextTable, code, this, add);
}

void POIManager::ClearFuzzySearch() {
    ++termsGeneration;  // drops a term list still waiting for its table
    fuzzySearch.ClearTerms();
}

int POIManager::GetFuzzySearchTermsCount() const { return fuzzySearch.TermsCount(); }

std::optional<std::string> POIManager::FuzzySearchClosest(std::string_view query) const {
    // Cut before the lowercasing and the search, so a very long input costs no more than one of
    // kMaxQueryCharacters.
    const auto cut = eng::UnicodeText::Truncate(query, kMaxQueryCharacters);
    return fuzzySearch.FindClosest(eng::UnicodeText::ToLower(cut, PoiLocaleCode()));
}

void POIManager::OnLocaleChange() {
    ClearFuzzySearch();
    AddPOIsToFuzzySearch();
}

// Null when the manager or its map is not set. Looked up anew on each use, since either reference
// can go away during a flight.
eng::MapView* POIManager::abstractMap() const {
    auto* manager = mapManager.Get();
    if (!manager) return nullptr;
    auto* map = manager->AbstractMap.Get();
    return map ? &map->View() : nullptr;
}

std::optional<eng::Vector3> POIManager::GetCamPOIPosition(const PlaceOfInterest& poi) const {
    auto where = poi.VectorLocation();
    auto* view = abstractMap();
    if (!where || !view || !Camera) return std::nullopt;
    // The point holds only for the camera and map as they are now; after either moves it has to be
    // worked out again.
    return Camera->WorldToScreenPoint(view->GeoToWorld(*where));
}

void POIManager::FocusOnPosition(eng::Vector3 screenPoint, float focus) {
    if (!mapMovement || !Camera || !abstractMap()) {
        eng::Log::Error("POIManager: no map camera to fly");
        return;
    }
    if (mapMovement->movementLocked()) return;  // another flight or a locked action runs
    // The point becomes the anchor of the camera reset, where NaN or infinity has no meaning. Only
    // x and y are tested because the flight does not use z.
    if (!std::isfinite(screenPoint.x) || !std::isfinite(screenPoint.y)) {
        eng::Log::Warning("POIManager: a flight to a point off the map is dropped");
        return;
    }
    StartSequence(Flight(screenPoint, focus));
}

eng::Sequence POIManager::Flight(eng::Vector3 screenPoint, float focus) {
    auto* movement = mapMovement.Get();
    movement->LockMovement(*this);
    // When someone else holds the lock, the flight leaves before the guard exists and so cannot
    // release a lock that is not its own.
    if (movement->Locker() != this) co_return;
    flying = true;
    // From here on every way out, including a stopped sequence, clears the flag and releases the
    // lock.
    PoiFlightLock guard{mapMovement, this, &flying};
    const eng::Vector2 anchor{screenPoint.x, screenPoint.y};
    // Progress per second: a focusTime of 2 gives 0.5. Zero or less gives a huge speed, so the
    // first frame with any elapsed time goes straight to the end.
    const float speed = focusTime > 0 ? 1.0f / focusTime : 1e9f;
    const float startZoom = abstractMap()->Zoom();
    // A focus of zero or less, such as the -1 from FocusOnPlaceOfInterest, selects focusZoomLevel.
    const float targetZoom = focus > 0 ? focus : focusZoomLevel;
    co_await eng::NextFrame();

    movement->ResetCamera(anchor, *this);
    const eng::Vector3 start = movement->CameraPosition();
    // Straight above the origin, where the target lies after the reset, at the camera's usual
    // distance.
    const eng::Vector3 end{0, movement->cameraDistance, 0};
    // The target now sits at the world origin. Zoom steps are anchored where it is on the screen:
    // once the camera moves that is no longer `screenPoint`, and a zoom step that re-anchors there
    // (the first after a step that did not change the zoom) would pull another point to the centre.
    auto targetOnScreen = [this] {
        const eng::Vector3 s = Camera->WorldToScreenPoint(eng::Vector3::Zero);
        return eng::Vector2{s.x, s.y};
    };
    float t = 0;
    while (true) {
        co_await eng::NextFrame();
        // A reference may have gone during the frame; leaving here still runs the guard.
        if (!mapMovement || !abstractMap() || !Camera) co_return;
        t = PoiClamp01(t + speed * static_cast<float>(eng::Time::DeltaSeconds()));
        if (t >= 1) {
            // The last step sets the exact end values, whatever the curve gives at its end. The
            // camera moves first, so the zoom's anchor is read from its final position.
            movement->UpdateMapPos(end, *this);
            movement->UpdateZoom(targetZoom, targetOnScreen(), *this);
            co_return;  // the guard unlocks
        }
        // The zoom runs ahead of the move: its curve input reaches 1 at t = 0.8. With a linear
        // curve, t = 0.4 gives z = 0.5, so a flight from zoom 11 to 17 is at 14. The clamp cuts
        // off any overshoot of the curve.
        const float z = PoiClamp01(focusCurve.Evaluate(1.25f * t));
        movement->UpdateZoom(startZoom + (targetZoom - startZoom) * z, targetOnScreen(), *this);
        if (t > 0.5f) {
            // The move takes the second half of the flight: t = 0.5 maps to 0, 0.75 to 0.5 and 1
            // to 1.
            const float p = PoiClamp01(focusCurve.Evaluate(2 * t - 1));
            movement->UpdateMapPos(start + (end - start) * p, *this);
        }
    }
}

void POIManager::FocusOnPlaceOfInterest(const PlaceOfInterest& poi) {
    // Raised before the checks, so listeners hear of the focus even when no flight follows.
    OnPlaceOfInterestFocus.Invoke(poi);
    auto point = GetCamPOIPosition(poi);
    if (!point) {
        eng::Log::Warning("POIManager: the place \"{}\" has no position to fly to", poi.ID);
        return;
    }
    FocusOnPosition(*point, -1);
}

void POIManager::FocusOnMyLocation() {
    std::optional<eng::LatLon> here;
    // A target that is set has the last word: if it has no location yet, the location service is
    // not asked instead.
    if (UserLocationTarget) here = UserLocationTarget->GetLocation();
    else here = eng::GeoServices::Get().Location().CurrentLocation();
    auto* view = abstractMap();
    if (!here || !view || !Camera) {
        eng::Log::Info("POIManager: the visitor's position is not known yet; no flight to it");
        return;
    }
    FocusOnPosition(Camera->WorldToScreenPoint(view->GeoToWorld(*here)), kPoiMyLocationZoom);
}

void POIManager::FocusOnAll() {
    if (POIs.empty()) {
        eng::Log::Info(poiDataArrived ? "POIManager: there are no places to show"
                                      : "POIManager: the places have not arrived yet; nothing to show");
        return;
    }
    auto center = GetCenterPosition();
    if (!center) {
        eng::Log::Warning("POIManager: no place has a position on the map; nothing to show");
        return;
    }
    FocusOnPosition(*center, kPoiAllZoom);
}

void POIManager::FocusOnPOIs(const std::vector<PlaceOfInterest>& pois) {
    eng::Vector3 size;
    auto center = GetCenterPosition(pois, size);
    if (!center) {
        eng::Log::Info("POIManager: none of these places has a position on the map; no flight");
        return;
    }
    // The view needs no check here, because GetCenterPosition returns a centre only when there is
    // one.
    eng::Log::Info("Current Zoom: {}", abstractMap()->Zoom());
    const float span = std::max(size.x, size.y);
    // A span of 0.004 or less gives s = 0 and zoom 14, 0.037 gives 0.5 and zoom 12.5, and 0.07 or
    // more gives 1 and zoom 11.
    const float s = PoiClamp01((span * 1000 - 4) / 66);
    const float zoom = 14 - 3 * s;
    eng::Log::Info("Calculated Zoom Level: {}", zoom);
    FocusOnPosition(*center, zoom);
}

std::optional<eng::Vector3> POIManager::GetCenterPosition() const { return GetCenterPosition(POIs); }

std::optional<eng::Vector3> POIManager::GetCenterPosition(const std::vector<PlaceOfInterest>& pois) const {
    eng::Vector3 size;
    return GetCenterPosition(pois, size);
}

std::optional<eng::Vector3> POIManager::GetCenterPosition(const std::vector<PlaceOfInterest>& pois,
                                                          eng::Vector3& size) const {
    auto* view = abstractMap();
    if (!view || !Camera) return std::nullopt;
    // The box is laid out as (latitude, 0, longitude), in floats.
    bool any = false;
    eng::Vector3 low, high;
    for (const auto& poi : pois) {
        auto where = poi.VectorLocation();
        if (!where) continue;  // a place without a usable position does not stretch the box
        const eng::Vector3 p{static_cast<float>(where->latitude), 0, static_cast<float>(where->longitude)};
        if (!any) {
            // The first usable place starts both corners; starting from zero would stretch the box
            // to latitude and longitude 0.
            low = high = p;
            any = true;
            continue;
        }
        low = {std::min(low.x, p.x), 0, std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), 0, std::max(high.z, p.z)};
    }
    if (!any) return std::nullopt;
    size = high - low;
    // The middle of the box, not the mean of the places: latitudes 47.0, 47.1 and 47.4 give 47.2.
    // The sum is made in double so that it adds no float rounding.
    const eng::LatLon center{(static_cast<double>(low.x) + high.x) / 2, (static_cast<double>(low.z) + high.z) / 2};
    return Camera->WorldToScreenPoint(view->GeoToWorld(center));
}
