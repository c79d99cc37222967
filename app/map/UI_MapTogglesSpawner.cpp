/*
 * Rebuilds a row of category toggles from the place manager's categories. Each map opening
 * resolves the manager and binds to it; a fetch of the categories, or categories already present
 * at binding, runs SpawnCategoryToggles, which empties the row and makes one toggle per category,
 * wired to the visualizer and the shared group.
 */
#include "app/map/UI_MapTogglesSpawner.h"

#include <vector>

#include "app/foundation/DI.h"
#include "app/map/MapSceneHook.h"
#include "app/map/POIManager.h"
#include "app/map/UI_MapToggle.h"
#include "app/map/UI_POIVisualizer.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/ToggleGroup.h"

void UI_MapTogglesSpawner::VisitFields(eng::FieldVisitor& v) {
    v.Promise(poiManager, "poiManager");
    v.Field(ui_PoiVisualizer, "ui_PoiVisualizer");
    v.Field(toggleGroup, "toggleGroup");
    eng::Behaviour::VisitFields(v);
}

void UI_MapTogglesSpawner::Awake() {
    MapSceneHook::EveryOpening(*this, "UI_MapTogglesSpawner", [this] { OnMapOpened(); }, [this] { Unbind(); });
}

void UI_MapTogglesSpawner::OnDestroy() { Unbind(); }

void UI_MapTogglesSpawner::OnMapOpened() {
    eng::Ref<UI_MapTogglesSpawner> self(this);
    // Serves a manager that turns up later, and goes through a reference because the spawner may
    // be gone by then.
    DI::Resolve(*this, [self](const eng::TypeKey&) {
        if (auto* spawner = self.Get()) spawner->Bind();
    });
    Bind();
}

void UI_MapTogglesSpawner::Bind() {
    auto* places = poiManager.Get();
    if (!places || boundManager.Get() == places) return;
    Unbind();
    boundManager = places;
    categoriesHandler = places->OnPOICategoriesFetched.Add(*this, [this] { SpawnCategoryToggles(); });
    // The categories may have come before this subscription, and that event is not heard
    // afterwards; with an empty list the row waits for the next one.
    if (!places->POICategories().empty()) SpawnCategoryToggles();
}

void UI_MapTogglesSpawner::Unbind() {
    if (auto* places = boundManager.Get()) places->OnPOICategoriesFetched.Remove(categoriesHandler);
    boundManager.Reset();
    categoriesHandler = 0;
}

void UI_MapTogglesSpawner::SpawnCategoryToggles() {
    auto* places = poiManager.Get();
    auto* layer = ui_PoiVisualizer.Get();
    if (!places || !layer) return;
    if (!mapTogglePrefab) {
        eng::Log::Error("[MAP] UI_MapTogglesSpawner has no toggle template (mapTogglePrefab)");
        return;
    }
    auto& row = GetSceneObject();
    std::vector<eng::SceneObject*> old;
    // The children are gathered first, so the loop that destroys them does not walk the row by
    // index while its contents may change.
    for (size_t i = 0; i < row.ChildCount(); ++i) old.push_back(&row.Child(i));
    for (auto* child : old) {
        // Out of the group at once: a toggle of the old row must not hold the group's one place.
        if (auto* toggle = child->GetComponent<UI_MapToggle>(); toggle && toggle->toggle)
            toggle->toggle->SetGroup(nullptr);
        child->SetActive(false);
        eng::Destroy(*child);
    }
    // POICategories returns a copy, so the loop works on a fixed list even if the manager's own
    // changes meanwhile.
    for (const auto& category : places->POICategories()) {
        UI_MapToggle& toggle = mapTogglePrefab(row);
        toggle.Init(category, *layer, toggleGroup.Get());
    }
}
