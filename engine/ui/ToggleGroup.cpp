/*
 * Holds the members behind ToggleGroup's at-most-one-on rule in joining order. Entries can be
 * null, so the queries skip null ones and hand out only non-null pointers. NotifyToggleOn works
 * from such a list and switches the others off through Toggle::SetIsOn.
 */
#include "engine/ui/ToggleGroup.h"

#include <algorithm>

#include "engine/core/FieldVisitor.h"
#include "engine/ui/Toggle.h"

namespace eng {

void ToggleGroup::VisitFields(FieldVisitor& v) {
    v.Field(allowSwitchOff, "allowSwitchOff");
    Behaviour::VisitFields(v);
}

// Registering a member again changes nothing, so a toggle has one entry at most.
void ToggleGroup::RegisterToggle(Toggle& toggle) {
    for (const auto& member : toggles)
        if (member.Get() == &toggle) return;
    toggles.emplace_back(&toggle);
}

void ToggleGroup::UnregisterToggle(const Toggle& toggle) {
    // Null entries are dropped in the same pass; a toggle that is not a member is no error.
    std::erase_if(toggles, [&toggle](const Ref<Toggle>& member) { return !member || member.Get() == &toggle; });
}

void ToggleGroup::NotifyToggleOn(const Toggle& toggle) {
    // A copy: a handler of a change may make a member leave the group.
    auto members = Members();
    // IsOn is read at each member's turn, so one that an earlier handler already turned off is
    // skipped.
    for (auto* member : members)
        if (member != &toggle && member->IsOn()) member->SetIsOn(false);
}

bool ToggleGroup::AnyTogglesOn() const {
    return std::any_of(toggles.begin(), toggles.end(), [](const Ref<Toggle>& m) { return m && m->IsOn(); });
}

bool ToggleGroup::AnyOtherOn(const Toggle& toggle) const {
    return std::any_of(toggles.begin(), toggles.end(),
                       [&toggle](const Ref<Toggle>& m) { return m && m.Get() != &toggle && m->IsOn(); });
}

std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
    std::vector<Toggle*> on;
    for (const auto& member : toggles)
        if (member && member->IsOn()) on.push_back(member.Get());
    return on;
}

std::vector<Toggle*> ToggleGroup::Members() const {
    std::vector<Toggle*> all;
    for (const auto& member : toggles)
        if (auto* t = member.Get()) all.push_back(t);
    return all;
}

}  // namespace eng
