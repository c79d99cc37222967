#pragma once
// A list of pages of which one at a time is shown, switched with fades.
//
// Order of a fading switch from A to B with CrossFade: BeforeHide(A), BeforeShow(B),
// OnPageSwitched, OnPageSwitchStarted; one frame later both fades run; when B's ends:
// OnPageSwitchEnded, the caller's callback, AfterShow(B). Without CrossFade the new page starts
// fading in once the old one has faded out: OnPageSwitchStarted at once, OnPageSwitched then.
// Switching to the current page raises only OnPageSwitched. After each switch, stray pages that
// are still shown are hidden at once.
//
// An index outside the list, relative switching on an empty list and a switch to no page are
// refused with a log line.

#include <vector>

#include "app/kit/ui/Page.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Ref.h"

namespace Kit::UI {

class PageCollection : public eng::Behaviour {
public:
    using Callback = Page::Callback;

    // Starts after the pages (and after other behaviours of order 0): a page's own start-up
    // (hidden on start) would otherwise undo the states the collection gives its pages. A
    // component that switches a collection in its own Start runs before this start-up, which then
    // shows the first page again; switch from a later frame or a later order instead.
    static constexpr int kExecutionOrder = 100;
    int ExecutionOrder() const override { return kExecutionOrder; }

    eng::Event<> OnPageSwitchStarted;
    eng::Event<> OnPageSwitched;
    eng::Event<> OnPageSwitchEnded;

    bool ShowFirstPage = true;
    bool CrossFade = true;
    bool IsFading = false;
    bool AlwaysFade = true;

    std::vector<eng::Ref<Page>> Pages;
    eng::Ref<Page> CurrentPage;

    int CurrentPageIndex() const { return currentPageIndex; }
    void SetCurrentPageIndex(int value) { currentPageIndex = value; }
    // Index of `page` in Pages, or -1.
    int IndexOf(const Page* page) const;

    void VisitFields(eng::FieldVisitor& v) override;

    virtual void Switch(Page* desiredPage);
    virtual void Switch(int index);
    virtual void Switch(Page* desiredPage, Callback callback);
    virtual void Switch(int index, Callback callback);
    virtual void SwitchInstantly(Page* desiredPage);
    virtual void SwitchInstantly(int index);
    virtual void SwitchNext();
    virtual void SwitchPrevious();
    virtual void SwitchRelative(int offset);
    virtual void SwitchRelative(int offset, Callback callback);
    virtual void FadeToPage(Page* desiredPage, Callback callback);
    virtual void ShowDesiredPage(Page* desiredPage, Callback callback);
    virtual void SwitchPagesInstantly(Page* desiredPage);

protected:
    void Start() override;
    // True when `index` names a page; else logs why not.
    bool CheckIndex(int index) const;

    int currentPageIndex = -1;

private:
    void Sweep(const Page* desiredPage);
};

}  // namespace Kit::UI
