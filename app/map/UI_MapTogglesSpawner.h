#pragma once
// The row of category toggles on the map: one toggle per category of the place manager, in its
// order, made when the categories arrive after each opening of the map (the row of an earlier
// opening is replaced), all in one group so that one category is chosen at a time.

#include <functional>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Ref.h"

class POIManager;
class UI_MapToggle;
class UI_POIVisualizer;
namespace eng {
class SceneObject;
class ToggleGroup;
}  // namespace eng

class UI_MapTogglesSpawner : public eng::Behaviour {
public:
    using ToggleTemplate = std::function<UI_MapToggle&(eng::SceneObject& parent)>;

    eng::Ref<POIManager> poiManager;  // promise
    ToggleTemplate mapTogglePrefab;
    eng::Ref<UI_POIVisualizer> ui_PoiVisualizer;
    eng::Ref<eng::ToggleGroup> toggleGroup;

    void SpawnCategoryToggles();

    void VisitFields(eng::FieldVisitor& v) override;

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void OnMapOpened();
    void Bind();
    void Unbind();

    eng::Ref<POIManager> boundManager;
    eng::EventHandlerId categoriesHandler = 0;
};
