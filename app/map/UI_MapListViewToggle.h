#pragma once
// One of the list-order switches ("by distance", "by name"): its label is italic in
// `selectedColor` while it is on, bold and underlined in `deselectedColor` while off, and turning
// it on raises OnSelected (the scene binds that to an ordering of the list).

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "engine/math/Color.h"

namespace eng {
class Text;
class Toggle;
}  // namespace eng

class UI_MapListViewToggle : public eng::Behaviour {
public:
    eng::Ref<eng::Text> text;
    eng::Color selectedColor{1, 1, 1, 1};
    eng::Color deselectedColor{1, 1, 1, 1};
    eng::Event<> OnSelected;
    eng::Ref<eng::Toggle> toggle;  // its own switch when not set

    // Applies the look of the switch's current state again (nothing is raised for an off state).
    void OnShow();
    void OnToggled(bool selected);

    void VisitFields(eng::FieldVisitor& v) override;

protected:
    void Awake() override;
    void Start() override;

private:
    void Listen();
    eng::Ref<eng::Toggle> listened;
};
