/*
 * Turns each switch of a page collection into a fade of one page. Awake subscribes OnSwitch and
 * also runs it once, so the page matches the collection before the first switch. OnSwitch only
 * decides; the fade itself sits in Select and Deselect, which a subclass can replace.
 */
#include "app/kit/ui/PageCollectionObserver.h"

#include <algorithm>

#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"

namespace Kit::UI {

void PageCollectionObserver::VisitFields(eng::FieldVisitor& v) {
    v.Field(Page, "Page");
    v.Field(PageCollection, "PageCollection");
    v.Field(ValidPages, "ValidPages");
    v.Field(ValidIDs, "ValidIDs");
    eng::Behaviour::VisitFields(v);
}

void PageCollectionObserver::Awake() {
    if (!Page) Page = GetComponent<Kit::UI::Page>();
    if (!PageCollection) {
        eng::Log::Error(kNoCollection);
        return;
    }
    PageCollection->OnPageSwitched.Add(*this, [this] { OnSwitch(); });
    OnSwitch();
}

void PageCollectionObserver::OnSwitch() {
    if (!PageCollection) return;
    auto* current = PageCollection->CurrentPage.Get();
    int index = PageCollection->CurrentPageIndex();
    // With no current page only the index can match, so an empty ValidPages entry never counts as
    // a match for it.
    bool valid = (current && std::any_of(ValidPages.begin(), ValidPages.end(), [&](auto& p) { return p.Get() == current; })) ||
                 std::find(ValidIDs.begin(), ValidIDs.end(), index) != ValidIDs.end();
    if (valid) Select();
    else Deselect();
}

void PageCollectionObserver::Select() {
    if (Page) Page->FadeTo(true);
}

void PageCollectionObserver::Deselect() {
    if (Page) Page->FadeTo(false);
}

}  // namespace Kit::UI
