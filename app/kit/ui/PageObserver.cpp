/*
 * Makes one page follow a group of others. Awake hooks every valid page, and the handlers call
 * Select or Deselect when a member is about to show or hide.
 */
#include "app/kit/ui/PageObserver.h"

#include "engine/core/FieldVisitor.h"

namespace Kit::UI {

void PageObserver::VisitFields(eng::FieldVisitor& v) {
    v.Field(Page, "Page");
    v.Field(ValidPages, "ValidPages");
    eng::Behaviour::VisitFields(v);
}

void PageObserver::Awake() {
    if (!Page) Page = GetComponent<Kit::UI::Page>();
    for (auto& valid : ValidPages) {
        Kit::UI::Page* watched = valid.Get();
        if (!watched) continue;
        watched->BeforeShow.Add(*this, [this] { Select(); });
        eng::Ref<Kit::UI::Page> self(watched);
        watched->BeforeHide.Add(*this, [this, self] {
            // The hiding page's own state flips only after this handler, so it is left out.
            for (auto& other : ValidPages) {
                // With A and B both shown, hiding A finds B and keeps the page; hiding B next
                // finds none and reaches Deselect.
                if (other && other != self && other->CurrentState()) {
                    Select();
                    return;
                }
            }
            Deselect();
        });
    }
}

void PageObserver::Select() {
    // The state check keeps a second valid page from starting the fade again.
    if (Page && !Page->CurrentState()) Page->FadeTo(true);
}

void PageObserver::Deselect() {
    if (Page && Page->CurrentState()) Page->FadeTo(false);
}

}  // namespace Kit::UI
