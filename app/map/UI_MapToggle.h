#pragma once
// One category toggle of the map: on, it filters the markers to its category; off, it clears
// the filter, unless another toggle of its group has just come on (the filter then goes from one
// category to the other directly, never through "none").

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "engine/math/Color.h"

struct POICategory;
class UI_POIVisualizer;
namespace eng {
class Graphic;
class LocalizeStringEvent;
class Toggle;
class ToggleGroup;
}  // namespace eng

class UI_MapToggle : public eng::Behaviour {
public:
    static constexpr double kColorFadeSeconds = 0.2;

    eng::Color SelectedColor{1, 1, 1, 1};
    eng::Color DeselectedColor{1, 1, 1, 1};
    eng::Ref<eng::Graphic> graphic;
    eng::Ref<UI_POIVisualizer> visualizer;
    eng::Ref<eng::LocalizeStringEvent> stringEvent;
    eng::Event<> OnActivated;
    eng::Event<> OnDeactivated;
    eng::Event<bool> OnToggle;
    eng::Ref<eng::Toggle> toggle;  // the toggle control of its own object
    std::string categoryID;

    bool IsInitialized() const { return initialized; }

    void Init(const POICategory& category, UI_POIVisualizer& ui_PoiVisualizer, eng::ToggleGroup* toggleGroup);
    void Toggle(bool selected);

    void VisitFields(eng::FieldVisitor& v) override;

protected:
    void Awake() override;
    void Start() override;

private:
    bool initialized = false;
};
