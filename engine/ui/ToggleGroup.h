#pragma once
// A group of toggles of which at most one is on: a member that turns on turns the others off
// first (each raises its own change), then raises its own change. With `allowSwitchOff` off the
// member that is on cannot be turned off by itself; with it on, the group may be left with none.

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace eng {

class Toggle;

class ToggleGroup final : public Behaviour {
public:
    bool allowSwitchOff = false;

    void VisitFields(FieldVisitor& v) override;

    // Members join and leave through Toggle::SetGroup.
    void RegisterToggle(Toggle& toggle);
    void UnregisterToggle(const Toggle& toggle);
    // `toggle` has turned on: every other member that is on turns off.
    void NotifyToggleOn(const Toggle& toggle);

    bool AnyTogglesOn() const;
    // Whether a member other than `toggle` is on.
    bool AnyOtherOn(const Toggle& toggle) const;
    std::vector<Toggle*> ActiveToggles() const;
    std::vector<Toggle*> Members() const;

private:
    std::vector<Ref<Toggle>> toggles;
};

}  // namespace eng
