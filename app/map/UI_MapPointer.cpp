/*
 * Keeps an arrow and a marker in step with one place as the map moves. Each map opening resolves
 * the promised references, and Bind subscribes to the camera once both are there; from then on
 * OnMapUpdate runs UpdatePlace, which asks the place manager for the screen point and positions
 * both. The second callback given to the scene hook and OnDestroy drop the subscription through
 * Unbind.
 */
#include "app/map/UI_MapPointer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/foundation/DI.h"
#include "app/map/MapCameraMovement.h"
#include "app/map/MapSceneHook.h"
#include "app/map/POIManager.h"
#include "app/map/UI_POIVisualizer.h"
#include "app/map/UI_PlaceOfInterest.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/RectTransform.h"

void UI_MapPointer::VisitFields(eng::FieldVisitor& v) {
    v.Field(safeArea, "safeArea");
    v.Field(smoothing, "smoothing");
    v.Field(poiPanel, "poiPanel");
    v.Field(poiVisualizer, "poiVisualizer");
    v.Promise(POIManager, "POIManager");
    v.Promise(mapCameraMovement, "mapCameraMovement");
    eng::Behaviour::VisitFields(v);
}

void UI_MapPointer::Start() {
    MapSceneHook::EveryOpening(*this, "UI_MapPointer", [this] { OnMapOpened(); }, [this] { Unbind(); });
}

void UI_MapPointer::OnDestroy() { Unbind(); }

void UI_MapPointer::OnMapOpened() {
    // The resolve callback may come after this component is gone, so it holds a reference and
    // checks it instead of using a bare this.
    eng::Ref<UI_MapPointer> self(this);
    DI::Resolve(*this, [self](const eng::TypeKey&) {
        if (auto* pointer = self.Get()) pointer->Bind();
    });
    // Covers references that are set already; a later call for the same camera finds it bound and
    // returns.
    Bind();
}

void UI_MapPointer::Bind() {
    auto* places = POIManager.Get();
    auto* camera = mapCameraMovement.Get();
    // Waits until both references are there, and leaves a binding to the same camera alone, so
    // UpdatePlace is not subscribed to it twice.
    if (!places || !camera || boundCamera.Get() == camera) return;
    Unbind();
    if (auto* panel = poiPanel.Get()) panel->Set(place, places->IsPOIFavorite(place), poiVisualizer.Get(), camera);
    boundCamera = camera;
    mapUpdateHandler = camera->OnMapUpdate.Add(*this, [this] { UpdatePlace(); });
    UpdatePlace();
}

void UI_MapPointer::Unbind() {
    // Removed from the remembered camera, not from mapCameraMovement, which may refer to another
    // one by now.
    if (auto* camera = boundCamera.Get()) camera->OnMapUpdate.Remove(mapUpdateHandler);
    boundCamera.Reset();
    mapUpdateHandler = 0;
}

bool UI_MapPointer::IsInBounds(eng::Vector2 pos) const {
    auto* area = safeArea.Get();
    if (!area) return true;
    eng::Rect r = area->WorldRect();
    return pos.x >= r.XMin() && pos.x <= r.XMax() && pos.y >= r.YMin() && pos.y <= r.YMax();
}

eng::Vector2 UI_MapPointer::ClampPosition(eng::Vector2 position) const {
    auto* area = safeArea.Get();
    if (!area) return position;
    auto corners = area->WorldCorners();  // bottom left, top left, top right, bottom right
    eng::Vector2 low = corners[0], high = corners[2];
    // std::clamp needs a lower bound that is not above the upper one, hence the min and max over
    // the two corners, which hold even for a mirrored rectangle.
    return {std::clamp(position.x, std::min(low.x, high.x), std::max(low.x, high.x)),
            std::clamp(position.y, std::min(low.y, high.y), std::max(low.y, high.y))};
}

void UI_MapPointer::UpdatePlace() {
    auto* places = POIManager.Get();
    auto* arrow = GetComponent<eng::RectTransform>();
    if (!places || !arrow) return;
    auto& arrowObject = GetSceneObject();
    auto point = places->GetCamPOIPosition(place);
    auto* panel = poiPanel.Get();
    if (!point || !std::isfinite(point->x) || !std::isfinite(point->y)) {
        // Nowhere to point at: neither the arrow nor the marker is drawn at some default spot.
        if (!warnedNoPosition) eng::Log::Warning("[MAP] The map pointer's place \"{}\" has no position", place.ID);
        // Not cleared again, so a missing position is logged once and not on each map update.
        warnedNoPosition = true;
        arrowObject.GetTransform().localScale = {0, 0, 0};
        if (panel) panel->GetSceneObject().SetActive(false);
        return;
    }
    arrowObject.GetTransform().localScale = {1, 1, 1};
    eng::Vector2 s{point->x, point->y};
    auto& transform = arrowObject.GetTransform();
    eng::Quaternion target = eng::Quaternion::Identity;
    eng::Vector2 at = s;
    if (!IsInBounds(s)) {
        at = ClampPosition(s);
        // For a place beyond the right edge, s = (1200, 500) clamped to at = (1000, 500) gives
        // toward = (-200, 0) and atan2(200, 0), which is 90 degrees: the downward tip swings to
        // the right, at the place.
        eng::Vector2 toward{at.x - s.x, at.y - s.y};
        // Signed angle from straight up to `toward`, counter-clockwise positive.
        float angle = std::atan2(-toward.x, toward.y) * 180.0f / std::numbers::pi_v<float>;
        eng::Vector3 euler = transform.LocalEulerAngles();
        target = eng::Quaternion::Euler(euler.x, euler.y, angle);
    }
    UI_POIVisualizer::PlaceAtScreenPoint(*arrow, at);
    // Covers part of the remaining turn per update: with smoothing 0.4 a gap of 90 degrees shrinks
    // to 54, then to 32.4. Inside the safe area the target is the identity, so the arrow turns
    // back to its unrotated pose.
    transform.localRotation = eng::Quaternion::Slerp(transform.localRotation, target, smoothing);
    if (panel) {
        auto& panelObject = panel->GetSceneObject();
        if (!panelObject.ActiveSelf()) panelObject.SetActive(true);
        // The marker gets the unclamped point, so it can lie outside the safe area while the arrow
        // stays on its edge.
        if (auto* rect = panelObject.GetComponent<eng::RectTransform>()) UI_POIVisualizer::PlaceAtScreenPoint(*rect, s);
    }
}

void UI_MapPointer::FocusOnPOI() {
    if (auto* places = POIManager.Get()) places->FocusOnPlaceOfInterest(place);
}
