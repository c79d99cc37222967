/*
 * Keeps one page of a list on show and coordinates the old page's exit with the new page's entry.
 * The Switch overloads lead to FadeToPage or, for instant switches, to SwitchPagesInstantly.
 * FadeToPage decides when the old page leaves, ShowDesiredPage makes the new one current, and the
 * end of its fade clears IsFading. Both paths update CurrentPage and currentPageIndex together and
 * finish with Sweep, which hides strays.
 */
#include "app/kit/ui/PageCollection.h"

#include <string>

#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"

namespace Kit::UI {

void PageCollection::VisitFields(eng::FieldVisitor& v) {
    v.Field(ShowFirstPage, "ShowFirstPage");
    v.Field(CrossFade, "CrossFade");
    v.Field(IsFading, "IsFading");
    v.Field(AlwaysFade, "AlwaysFade");
    v.Field(Pages, "Pages");
    eng::Behaviour::VisitFields(v);
}

int PageCollection::IndexOf(const Page* page) const {
    // Without this test a null page would match the first empty entry of the list.
    if (!page) return -1;
    for (size_t i = 0; i < Pages.size(); ++i)
        if (Pages[i].Get() == page) return static_cast<int>(i);
    return -1;
}

bool PageCollection::CheckIndex(int index) const {
    if (index >= 0 && static_cast<size_t>(index) < Pages.size()) return true;
    eng::Log::Warning("[UI] {}: no page at index {} of {}; switch ignored", GetSceneObject().Name(), index,
                      Pages.size());
    return false;
}

void PageCollection::Start() {
    CurrentPage = nullptr;
    currentPageIndex = -1;
    for (auto& page : Pages)
        if (page) page->SetTo(false);
    // An empty first entry leaves the collection with no current page; the first fading switch
    // then only fades the new page in.
    if (ShowFirstPage && !Pages.empty() && Pages[0]) {
        currentPageIndex = 0;
        CurrentPage = Pages[0];
        CurrentPage->SetTo(true);
        OnPageSwitchStarted.Invoke();
        OnPageSwitched.Invoke();
        OnPageSwitchEnded.Invoke();
    }
}

void PageCollection::Switch(Page* desiredPage) { Switch(desiredPage, nullptr); }
void PageCollection::Switch(int index) { Switch(index, nullptr); }
void PageCollection::Switch(Page* desiredPage, Callback callback) { FadeToPage(desiredPage, std::move(callback)); }

void PageCollection::Switch(int index, Callback callback) {
    if (!CheckIndex(index)) return;
    Switch(Pages[static_cast<size_t>(index)].Get(), std::move(callback));
}

void PageCollection::SwitchInstantly(Page* desiredPage) { SwitchPagesInstantly(desiredPage); }

void PageCollection::SwitchInstantly(int index) {
    if (!CheckIndex(index)) return;
    SwitchPagesInstantly(Pages[static_cast<size_t>(index)].Get());
}

void PageCollection::SwitchNext() { SwitchRelative(1); }
void PageCollection::SwitchPrevious() { SwitchRelative(-1); }
void PageCollection::SwitchRelative(int offset) { SwitchRelative(offset, nullptr); }

void PageCollection::SwitchRelative(int offset, Callback callback) {
    if (Pages.empty()) {
        eng::Log::Warning("[UI] {}: no pages to switch to; switch ignored", GetSceneObject().Name());
        return;
    }
    const int count = static_cast<int>(Pages.size());
    // In C++ `%` keeps the sign of its left operand, hence the added count and second modulo: with
    // 3 pages, index 0 and offset -1, -1 becomes 2. With no current page the index is -1, so
    // SwitchNext arrives at page 0.
    int target = ((currentPageIndex + offset) % count + count) % count;
    FadeToPage(Pages[static_cast<size_t>(target)].Get(), std::move(callback));
}

void PageCollection::FadeToPage(Page* desiredPage, Callback callback) {
    // With AlwaysFade off, a request during a running switch is dropped without a log line, and
    // its callback is not called.
    if (IsFading && !AlwaysFade) return;
    IsFading = true;
    Page* current = CurrentPage.Get();
    if (!current) {
        ShowDesiredPage(desiredPage, std::move(callback));
        OnPageSwitchStarted.Invoke();
    } else if (current != desiredPage && CrossFade) {
        current->FadeTo(false);
        ShowDesiredPage(desiredPage, std::move(callback));
        OnPageSwitchStarted.Invoke();
    } else if (current != desiredPage) {
        // The new page waits for the end of the old page's fade, by which time the collection or
        // the page may be gone, so both are held as testable references. If the page is gone,
        // ShowDesiredPage receives null and ends the switch.
        eng::Ref<PageCollection> self(this);
        eng::Ref<Page> desired(desiredPage);
        current->FadeTo(
            false,
            [self, desired, callback = std::move(callback)] {
                if (self) self->ShowDesiredPage(desired.Get(), callback);
            },
            std::nullopt);
        OnPageSwitchStarted.Invoke();
    } else {
        OnPageSwitched.Invoke();
        IsFading = false;  // no fade starts, so nothing would clear it
    }
    // Without CrossFade, CurrentPage is still the old page here, so Sweep spares both that page
    // and the one waiting to be shown.
    Sweep(desiredPage);
}

void PageCollection::ShowDesiredPage(Page* desiredPage, Callback callback) {
    if (!desiredPage) {
        eng::Log::Warning("[UI] {}: no page to show; switch ignored", GetSceneObject().Name());
        IsFading = false;  // no fade starts, so nothing would clear it
        return;
    }
    // Set before the fade starts, because FadeTo can finish inside the call and its handlers must
    // already find the new page as current.
    CurrentPage = desiredPage;
    // A page outside the list is accepted and gives index -1, so a later SwitchNext goes to page
    // 0.
    currentPageIndex = IndexOf(desiredPage);
    eng::Ref<PageCollection> self(this);
    desiredPage->FadeTo(
        true,
        [self, callback = std::move(callback)] {
            if (!self) return;
            // Cleared before the event and the callback, so that either can request the next
            // switch even with AlwaysFade off.
            self->IsFading = false;
            self->OnPageSwitchEnded.Invoke();
            if (callback) callback();
        },
        std::nullopt);
    OnPageSwitched.Invoke();
}

void PageCollection::SwitchPagesInstantly(Page* desiredPage) {
    if (!desiredPage) {
        eng::Log::Warning("[UI] {}: no page to show; switch ignored", GetSceneObject().Name());
        return;
    }
    // Switching to the page that is already current hides it and shows it again, raising both
    // pairs of its events.
    if (auto* current = CurrentPage.Get()) current->SetTo(false);
    desiredPage->SetTo(true);
    // Unlike in ShowDesiredPage, the current page changes after the state calls, so handlers of
    // the pages' events still see the previous one.
    CurrentPage = desiredPage;
    currentPageIndex = IndexOf(desiredPage);
    // A fading switch still running is over: the instant sets killed its fades, whose end would
    // have cleared the flag.
    IsFading = false;
    Sweep(desiredPage);
    OnPageSwitchStarted.Invoke();
    OnPageSwitched.Invoke();
    OnPageSwitchEnded.Invoke();
}

void PageCollection::Sweep(const Page* desiredPage) {
    auto pages = Pages;  // handlers of the instant sets may change the list
    for (auto& ref : pages) {
        Page* page = ref.Get();
        if (!page || page == desiredPage || page == CurrentPage.Get()) continue;
        // After a cross-fade begins, the old page is no longer CurrentPage, but its CurrentState
        // turned false in BeforeHide. This test therefore lets its fade-out run on instead of
        // cutting it short.
        if (page->CurrentState()) page->SetTo(false);
    }
}

}  // namespace Kit::UI
