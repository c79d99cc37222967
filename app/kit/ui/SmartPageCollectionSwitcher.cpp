/*
 * Switches pages inside a host page that may itself be hidden. Both SmartSwitchTo overloads first
 * ask HasHost, then use the host's state to choose between a fading inner switch and a host fade
 * with an instant one.
 */
#include "app/kit/ui/SmartPageCollectionSwitcher.h"

#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"

namespace Kit::UI {

void SmartPageCollectionSwitcher::VisitFields(eng::FieldVisitor& v) {
    v.Field(Page, "Page");
    PageCollection::VisitFields(v);
}

// Does not call the base Start, which leaves the pages' own states alone.
void SmartPageCollectionSwitcher::Start() {
    if (!Page) Page = GetComponent<Kit::UI::Page>();
}

bool SmartPageCollectionSwitcher::HasHost() const {
    if (Page) return true;
    eng::Log::Error("[UI] {}: the switcher has no host Page; switch ignored", GetSceneObject().Name());
    return false;
}

void SmartPageCollectionSwitcher::SmartSwitchTo(Kit::UI::Page* tab, Callback callback) {
    if (!HasHost()) return;
    if (Page->CurrentState()) {
        Switch(tab, std::move(callback));
    } else {
        // The callback goes to the host's fade alone; the instant inner switch gets none, so it is
        // not handed over twice.
        Page->Show(std::nullopt, std::move(callback));
        SwitchInstantly(tab);
    }
}

void SmartPageCollectionSwitcher::SmartSwitchTo(int index, Callback callback) {
    if (!HasHost()) return;
    if (Page->CurrentState()) {
        Switch(index, std::move(callback));
    } else {
        Page->Show(std::nullopt, std::move(callback));
        SwitchInstantly(index);
    }
}

}  // namespace Kit::UI
